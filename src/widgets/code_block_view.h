#pragma once

#include "widgets/code_highlighting.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTextEdit;

namespace quillmere {

class SpanHighlighter;

/// One code block of the response view: highlighted code under a header bar with the language
/// and a "Copy" button.
class CodeBlockView : public QWidget
{
    Q_OBJECT
public:
    CodeBlockView(const QString &code, const QString &language, bool dark, const QColor &primary,
                  QWidget *parent = nullptr);

    QString code() const { return m_code; }
    QString language() const { return m_language; }
    /// Replaces the code, keeping language and colours (a growing block while streaming).
    void setCode(const QString &code);

    QLabel *languageLabel() const { return m_languageLabel; }
    QPushButton *copyButton() const { return m_copy; }
    QTextEdit *codeView() const { return m_view; }
    /// The highlighted runs in force; none when the language has no grammar.
    const std::optional<QList<HighlightSpan>> &spans() const { return m_spans; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void copied();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void copyCode();
    void placeChildren();
    int codeHeight(int width) const;

    QString m_code;
    QString m_language;
    bool m_dark;
    HighlightPalette m_palette;
    std::optional<QList<HighlightSpan>> m_spans;
    QLabel *m_languageLabel = nullptr;
    QPushButton *m_copy = nullptr;
    QTextEdit *m_view = nullptr;
    SpanHighlighter *m_highlighter = nullptr;
};

} // namespace quillmere
