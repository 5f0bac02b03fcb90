#pragma once

#include "utils/catch_up_pacer.h"
#include "utils/markdown_cleaning.h"
#include "widgets/markdown/markdown_blocks.h"
#include "widgets/scope/current_theme.h"

#include <QWidget>

class QTimer;
class QVBoxLayout;

namespace quillmere {

class FileChip;
class MarkdownView;

/// Shows a model's answer as Markdown: cleaned of wrappers, a leading "File:" line as a chip,
/// code blocks highlighted under a header bar with a "Copy" button.
///
/// While an answer streams in, only the blocks from the first one that changed are rebuilt, so
/// each chunk costs about the same however long the answer already is.
class LlmResponseRenderer : public QWidget
{
    Q_OBJECT
public:
    explicit LlmResponseRenderer(QWidget *parent = nullptr);

    /// The response text; everything shown derives from it and the current theme.
    void setText(const QString &text);
    /// The text grew by `tail` at its end, as a streamed answer does: costs what came, not what
    /// came before.
    void appendText(QStringView tail);
    QString text() const { return m_text; }

    static QString _cleanMarkdown(const QString &text);
    static FileChip *_buildFileChip(const QString &fileName, const AppTheme &theme,
                                    QWidget *parent = nullptr);

    /// What is shown: the chip (null when none), the Markdown text below it and its blocks.
    FileChip *fileChip() const { return m_chip; }
    QString shownMarkdown() const { return m_parsedFrom < 0 ? QString() : m_parser.text(); }
    QList<MarkdownBlock> shownBlocks() const;
    MarkdownView *markdownView() const { return m_body; }

    /// False while a huge text is still being shown in steps.
    bool showsAll() const { return m_shownUpTo == m_text.size(); }
    /// How many blocks the last update built or changed (for tests and measurements).
    int lastRebuiltCount() const { return m_lastRebuilt; }
    /// Characters handed to setText and appendText so far (for tests and measurements).
    qsizetype takenCharacters() const { return m_taken; }

    /// Builds everything again from the text (a theme change does this by itself).
    void renderAll();
    /// Off: every text change builds everything again (only for measuring what the default saves).
    void setIncremental(bool on) { m_incremental = on; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    void _render(bool full);
    void listenToTheme();
    MarkdownStyle markdownStyle() const;

    /// Shows the next part of a text too long to show in one update.
    void showNextStep();
    /// After an update and the layout it asked for: sizes the next step by its cost and times
    /// it.
    void stepEnded();

    QString m_text;
    /// How much of m_text the view shows (less than all while a huge text is shown in steps).
    qsizetype m_shownUpTo = 0;
    QTimer *m_stepTimer = nullptr;
    CatchUpPacer m_stepPacer;
    /// The most characters the next update shows more (see kStepBudgetNs).
    qsizetype m_stepCharacters;
    /// An update since the last stepEnded() was cut at m_stepCharacters.
    bool m_stepped = false;
    bool m_stepEndQueued = false;
    QString m_chipName;
    /// The file line of the cleaned text last shown.
    FileLine m_fileLine;
    qsizetype m_cleanedSize = 0;
    ThemePtr m_theme;
    bool m_listening = false;
    bool m_incremental = true;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_chipRow = nullptr;
    FileChip *m_chip = nullptr;
    MarkdownView *m_body = nullptr;
    MarkdownBlockParser m_parser;
    MarkdownCleaner m_cleaner;
    /// Where the text the parser was last handed starts in the cleaner's result (-1: it was
    /// not handed a part of that result).
    qsizetype m_parsedFrom = -1;
    int m_lastRebuilt = 0;
    qsizetype m_taken = 0;
};

} // namespace quillmere
