/*
 * Gives each file name one of five icon kinds, picked from its extension, and maps that kind to a
 * spoken name, a colour and a glyph. FileChip works the kind out once, in its constructor, and
 * uses it for the glyph's colour, shape and accessible name. The chip lays out a row with that
 * glyph and a monospace name that is cut when space runs short. It paints its own rounded box with
 * a faint shadow. The tooltip shows the full file name, and the accessible name is built from the
 * name's one-line form.
 */
#include "widgets/files/file_chip.h"

#include "widgets/kit/elided_label.h"
#include "widgets/kit/glyph_label.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quillmere {

namespace {
/// Room for a few characters and the ellipsis, however narrow the answer.
constexpr int kMinimumNameWidth = 40;
} // namespace

FileChipIcon fileChipIconFor(const QString &fileName)
{
    // The last dot decides, so "a.tar.json" gives "json". A name with no dot, or one ending in a
    // dot, gives an empty extension and falls through to a plain file.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? fileName.mid(dot + 1) : QString();
    if (extension == QLatin1String("dart"))
        return FileChipIcon::code;
    if (extension == QLatin1String("yaml") || extension == QLatin1String("yml"))
        return FileChipIcon::textSnippet;
    if (extension == QLatin1String("json"))
        return FileChipIcon::dataObject;
    if (extension == QLatin1String("md"))
        return FileChipIcon::textFields;
    return FileChipIcon::plainFile;
}

QString fileChipIconName(FileChipIcon icon)
{
    // Each case returns except plainFile, which breaks to the shared return below. That return
    // also covers any value outside the enum.
    switch (icon) {
    case FileChipIcon::code:
        return QStringLiteral("code");
    case FileChipIcon::textSnippet:
        return QStringLiteral("text snippet");
    case FileChipIcon::dataObject:
        return QStringLiteral("data object");
    case FileChipIcon::textFields:
        return QStringLiteral("text fields");
    case FileChipIcon::plainFile:
        break;
    }
    return QStringLiteral("plain file");
}

QColor fileChipIconColor(FileChipIcon icon)
{
    switch (icon) {
    case FileChipIcon::code:
        return QColor::fromRgba(0xFF2196F3);
    case FileChipIcon::textSnippet:
        return QColor::fromRgba(0xFF9C27B0);
    case FileChipIcon::dataObject:
        return QColor::fromRgba(0xFFFFC107);
    case FileChipIcon::textFields:
        return QColor::fromRgba(0xFF4CAF50);
    case FileChipIcon::plainFile:
        break;
    }
    return QColor::fromRgba(0xFF9E9E9E);
}

char16_t fileChipGlyph(FileChipIcon icon)
{
    switch (icon) {
    case FileChipIcon::code:
        return icons::code;
    case FileChipIcon::textSnippet:
        return icons::textSnippet;
    case FileChipIcon::dataObject:
        return icons::dataObject;
    case FileChipIcon::textFields:
        return icons::textFields;
    case FileChipIcon::plainFile:
        break;
    }
    return icons::insertDriveFile;
}

FileChip::FileChip(const QString &fileName, const QColor &surface, const QColor &onSurface,
                   const QColor &primary, QWidget *parent)
    : QWidget(parent)
    , m_fileName(fileName)
    , m_icon(fileChipIconFor(fileName))
    , m_surface(surface)
    , m_border(primary)
{
    setObjectName(QStringLiteral("fileChip"));
    // The border is the primary colour at 30% of its own alpha, so an opaque primary (alpha 1.0)
    // draws at 0.3.
    m_border.setAlphaF(m_border.alphaF() * 0.3);
    // The accessible name and the label use the one-line form of the name, while the tooltip set
    // at the end gets fileName unchanged.
    setAccessibleName(QStringLiteral("File: ") + oneLineName(fileName));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    auto *icon = new GlyphLabel(fileChipGlyph(m_icon), 14, this);
    icon->setObjectName(QStringLiteral("fileChipIcon"));
    QPalette iconPalette = icon->palette();
    iconPalette.setColor(QPalette::WindowText, fileChipIconColor(m_icon));
    icon->setPalette(iconPalette);
    icon->setAccessibleName(fileChipIconName(m_icon));
    row->addWidget(icon);

    // A long path is cut with an ellipsis rather than widen the answer; the chip's tooltip and
    // name keep it whole.
    auto *name = new ElidedLabel(oneLineName(fileName), this);
    name->setMinimumWidth(kMinimumNameWidth);
    name->setObjectName(QStringLiteral("fileChipName"));
    // The TypeWriter hint makes font matching prefer a fixed-pitch face if no font is found under
    // this family name.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(12);
    mono.setWeight(QFont::Medium);
    name->setFont(mono);
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, onSurface);
    name->setPalette(namePalette);
    row->addWidget(name);
    setLiteralToolTip(this, fileName);
    // Maximum lets the chip shrink below its size hint but never grow past it, down to the name's
    // minimum width. Fixed keeps its height at the hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void FileChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset 1 px on three sides and 2 px at the bottom, which leaves room for the
    // shadow drawn one pixel lower. A 100×30 widget gives a 98×27 box at (1,1), with the shadow
    // ending at y = 29.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    // A faint shadow, one pixel down.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 13));
    p.drawRoundedRect(box.translated(0, 1), 4, 4);
    // The surface is drawn after the shadow, so it hides the shadow except for the one-pixel band
    // below it.
    p.setBrush(m_surface);
    p.setPen(QPen(m_border, 0.5));
    p.drawRoundedRect(box, 4, 4);
}

} // namespace quillmere
