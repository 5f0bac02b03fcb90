#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace quillmere {

/// The icon of a file chip, chosen by the name's extension.
enum class FileChipIcon { code, textSnippet, dataObject, textFields, plainFile };

/// The extension decides, compared with case: "dart", "yaml"/"yml", "json", "md", else plain.
FileChipIcon fileChipIconFor(const QString &fileName);
/// "code", "text snippet", "data object", "text fields" or "plain file".
QString fileChipIconName(FileChipIcon icon);
QColor fileChipIconColor(FileChipIcon icon);
char16_t fileChipGlyph(FileChipIcon icon);

/// A small chip naming the file an answer is about.
class FileChip : public QWidget
{
    Q_OBJECT
public:
    FileChip(const QString &fileName, const QColor &surface, const QColor &onSurface,
             const QColor &primary, QWidget *parent = nullptr);

    QString fileName() const { return m_fileName; }
    FileChipIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fileName;
    FileChipIcon m_icon;
    QColor m_surface;
    QColor m_border;
};

} // namespace quillmere
