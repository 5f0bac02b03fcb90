/*
 * Builds the API Keys tab of the settings screen: an info card, then one card per AI brand showing
 * whether a key is set, a Set Key or Update button, and numbered steps for getting a key. The
 * button opens a modal dialog with a hidden field. Save stores the trimmed key through the
 * ApiKeyNotifier, and saving an empty field deletes the key. Clear asks in a second dialog before
 * deleting. Each card's status is bound to its brand's key provider and is found again by the
 * object names "keyStatus" and "keyButton", so those names must stay in step with the lookup. The
 * save and clear coroutines hold QPointers to the card and dialog, and they show results only
 * while SettingsScreen::isShown says the card is still on screen.
 */
#include "screens/settings_screen.h"

#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "screens/settings_tabs.h"
#include "utils/task_errors.h"
#include "widgets/kit/brand_mark.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/settings_kit.h"
#include "widgets/kit/wrapped_label.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace quillmere {

namespace {
// Success and "cleared" bars close after this many milliseconds; the error bars pass no duration
// and get whatever showMessageBar does without one.
constexpr int kKeyMessageMs = 2000;
// Pixel width given to setDialogMaxWidth for the key dialog.
constexpr int kKeyDialogMaxWidth = 400;

// Per-brand content: the glyph drawn in the key dialog's header and the steps listed in the card's
// guide panel.
struct BrandGuide
{
    // A glyph from the icon font, passed to glyphLabel at 24 pixels.
    char16_t dialogIcon;
    // Each string becomes one numbered label; numbering starts at 1.
    QStringList steps;
};

// Function-local statics are built on the first call and live for the whole program, so the
// returned reference never dangles.
const BrandGuide &guideOf(AIBrand brand)
{
    static const BrandGuide google{
        icons::robot,
        {QStringLiteral("Visit Google AI Studio (aistudio.google.com/app/apikey)"),
         QStringLiteral("Sign in with your Google account"),
         QStringLiteral("Navigate to \"Get API Key\" at top of screen"),
         QStringLiteral("Create a new API key or use an existing one"),
         QStringLiteral("Copy and paste your API key here")}};
    static const BrandGuide anthropic{
        icons::psychology,
        {QStringLiteral("Visit the Anthropic Console (console.anthropic.com/settings/keys)"),
         QStringLiteral("Sign in or create an account"),
         QStringLiteral("Navigate to \"API Keys\" section"), QStringLiteral("Create a new API key"),
         QStringLiteral("Copy and paste your API key here")}};
    static const BrandGuide openai{
        icons::autoAwesome,
        {QStringLiteral("Visit the OpenAI Platform (platform.openai.com/api-keys)"),
         QStringLiteral("Sign in or create an account"),
         QStringLiteral("Go to \"API Keys\" in your profile settings"),
         QStringLiteral("Create a new secret key"),
         QStringLiteral("Copy and paste your API key here")}};
    static const BrandGuide xai{icons::bolt,
                                {QStringLiteral("Visit the xAI Developer Portal (console.x.ai)"),
                                 QStringLiteral("Sign in or create an account"),
                                 QStringLiteral("Navigate to \"API Keys\" section"),
                                 QStringLiteral("Generate a new API key"),
                                 QStringLiteral("Copy and paste your API key here")}};
    switch (brand) {
    case AIBrand::google:
        return google;
    case AIBrand::anthropic:
        return anthropic;
    case AIBrand::openai:
        return openai;
    case AIBrand::xai:
        return xai;
    }
    // Reached only for a value outside the four enumerators, for example an integer cast to
    // AIBrand; it keeps the function returning a reference.
    return google;
}

// Both an absent key and an empty string count as not set, so an emptied key shows "No API key
// set".
bool keyIsSet(const std::optional<QString> &key)
{
    return key && !key->isEmpty();
}

// A key the database did not take works until the application closes, but is not "set".
void showKeyStatus(QWidget *card, const QString &provider, const QString &label,
                   const std::optional<QString> &key)
{
    // Both children come from _buildApiKeyCard and are used without a null check, so any card
    // passed here must carry both names.
    auto *status = card->findChild<QLabel *>(QStringLiteral("keyStatus"));
    auto *button = card->findChild<QPushButton *>(QStringLiteral("keyButton"));
    const bool set = keyIsSet(key);
    // The unsaved check runs only for a set key. For example, a key the database refused gives set
    // true and unsaved true, so the status is the error text and the button reads "Update".
    const bool unsaved = set && containerOf(card).notifier(apiKeyProvider).keyUnsaved(provider);
    status->setText(unsaved ? QStringLiteral("API key not saved; it works until the application "
                                             "closes")
                    : set   ? QStringLiteral("API key is set")
                            : QStringLiteral("No API key set"));
    setVariant(status, unsaved ? Variant::errorText : set ? Variant::success : Variant::muted);
    button->setText(set ? QStringLiteral("Update") : QStringLiteral("Set Key"));
    // Four rows share the button's text: its name says whose key it is.
    button->setAccessibleName(set ? QStringLiteral("Update key for ") + label
                                  : QStringLiteral("Set Key for ") + label);
}

/// Calls `fn` whenever `watched` is resized, while `owner` lives.
class ResizeHook : public QObject
{
public:
    // Parenting the hook to owner deletes it with owner, and Qt drops a deleted object's event
    // filters, which ends the calls.
    ResizeHook(QObject *watched, QObject *owner, std::function<void()> fn)
        : QObject(owner)
        , m_fn(std::move(fn))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_fn();
        // Returning false lets the resize still reach the watched object.
        return false;
    }

private:
    std::function<void()> m_fn;
};

/// Replaces the click behaviour of a dialog-card button: it does its work and closes itself.
void takeOverClick(QPushButton *button)
{
    // This disconnects every slot on clicked, including the card's own handling. A handler
    // connected afterwards is then the only one, and the dialog stays open until that handler
    // closes it. It must be called before connecting that handler, or the handler is removed too.
    QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
}

// Walks up the parent chain to the nearest ModalDialog; returns nullptr when the widget is not
// inside one.
ModalDialog *dialogOf(QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<ModalDialog *>(w))
            return dialog;
    }
    return nullptr;
}

// A null QPointer means the content is already destroyed, and nothing happens then.
// done(std::nullopt) closes the dialog without a result.
void closeDialog(const QPointer<QWidget> &content)
{
    if (content) {
        if (auto *dialog = dialogOf(content))
            dialog->done(std::nullopt);
    }
}

/// Says the key is cleared only when the database no longer holds it: a key left there comes
/// back at the next start.
void showClearedMessage(const QPointer<QWidget> &card, const AIBrandInfo &info, bool cleared)
{
    // A deletion that finishes after the settings screen has gone shows no message.
    if (!SettingsScreen::isShown(card))
        return;
    if (cleared)
        showMessageBar(card, info.label + QStringLiteral(" API key cleared"), QColor(),
                       kKeyMessageMs);
    else
        showMessageBar(card,
                       info.label
                           + QStringLiteral(" API key could not be cleared from storage; it "
                                            "comes back when the application starts again"),
                       currentTheme(card)->colorScheme.error);
}

// Arguments are taken by value because the coroutine outlives its caller. The QPointers become
// null if their widgets are destroyed, and the shared_ptr keeps the notifier alive.
QCoro::Task<> saveKey(QPointer<QWidget> card, QPointer<QWidget> dialogContent,
                      std::shared_ptr<ApiKeyNotifier> keys, AIBrand brand, QString text)
{
    const AIBrandInfo &info = brandInfo(brand);
    // Surrounding whitespace is dropped, so "  abc  " stores "abc" and a field holding only spaces
    // takes the delete branch.
    const QString key = text.trimmed();
    if (!key.isEmpty()) {
        auto storing = keys->setApiKey(key, info.keyProviderName);
        // A key in the preference store alone is gone at the next start: not a save.
        const bool stored = co_await storing == KeyStoredIn::database;
        // The status is read back from the notifier's state rather than from the typed text, so a
        // key kept only in memory shows as unsaved.
        if (SettingsScreen::isShown(card))
            showKeyStatus(card, info.keyProviderName, info.label,
                          keys->state().value(info.keyProviderName));
        if (SettingsScreen::isShown(card) && stored)
            showMessageBar(card, info.label + QStringLiteral(" API key saved"),
                           currentTheme(card)->success, kKeyMessageMs);
        else if (SettingsScreen::isShown(card))
            showMessageBar(card,
                           info.label
                               + QStringLiteral(" API key could not be saved; it is kept until "
                                                "the application closes"),
                           currentTheme(card)->colorScheme.error);
    } else {
        // An empty entry deletes the key without asking.
        auto deleting = keys->deleteApiKey(info.keyProviderName);
        const bool cleared = co_await deleting;
        showClearedMessage(card, info, cleared);
    }
    // Runs after either branch, so the key dialog closes whether the key was stored, refused or
    // deleted.
    closeDialog(dialogContent);
}

// Opens a confirmation dialog over the key dialog. This task ends when the confirmation closes;
// the deletion itself runs in its own detached task.
QCoro::Task<> clearKey(QPointer<QWidget> card, QPointer<QWidget> dialogContent,
                       std::shared_ptr<ApiKeyNotifier> keys, AIBrand brand)
{
    const AIBrandInfo &info = brandInfo(brand);
    const auto theme = currentTheme(dialogContent);
    auto *confirm = new DialogCard(dialogContent, QStringLiteral("Clear API Key?"),
                                   theme->colorScheme.error, true);
    confirm->setObjectName(QStringLiteral("clearKeyConfirmation"));
    auto *text = plainLabel(QStringLiteral("Are you sure you want to clear your ") + info.label
                                + QStringLiteral(" API key? You won't be able to use ") + info.label
                                + QStringLiteral(" services until you set a new key."),
                            confirm);
    text->setWordWrap(true);
    setVariant(text, Variant::body);
    confirm->body()->addWidget(text);
    confirm->addButton(QStringLiteral("Cancel"), std::nullopt, Variant::text);
    auto *clear = confirm->addButton(QStringLiteral("Clear"), std::nullopt, Variant::errorText);
    // Cancel keeps the card's own closing behaviour; only Clear is handed to the handler below.
    takeOverClick(clear);
    QPointer<QWidget> confirmPtr(confirm);
    QObject::connect(
        clear, &QPushButton::clicked, confirm,
        [card, dialogContent, keys, brand, confirmPtr, clear] {
            // Disabling the button stops a second click from starting a second deletion.
            clear->setEnabled(false);
            // The inner coroutine takes its values as parameters, not captures: the lambda object
            // is a temporary, and captures read after the first suspension would belong to a
            // destroyed closure.
            startDetached(
                [](QPointer<QWidget> card, QPointer<QWidget> dialogContent,
                   std::shared_ptr<ApiKeyNotifier> keys, AIBrand brand,
                   QPointer<QWidget> confirmPtr) -> QCoro::Task<> {
                    const AIBrandInfo &info = brandInfo(brand);
                    auto deleting = keys->deleteApiKey(info.keyProviderName);
                    const bool cleared = co_await deleting;
                    // The confirmation closes first, then the key dialog beneath it, and only then
                    // does the message appear on the card.
                    closeDialog(confirmPtr);
                    closeDialog(dialogContent);
                    showClearedMessage(card, info, cleared);
                }(card, dialogContent, keys, brand, confirmPtr),
                errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("clearing API key")));
        });
    // Awaiting keeps this task alive until the confirmation is closed by Cancel or by the handler
    // above.
    auto shown = showModalDialog(dialogContent, confirm);
    co_await shown;
}

// A static card with no state binding; its text never changes after it is built.
QWidget *_buildApiKeyInfoCard(QWidget *screen)
{
    auto *card = new QFrame(screen);
    card->setObjectName(QStringLiteral("apiKeyInfoCard"));
    setVariant(card, Variant::infoCard);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(glyphLabel(icons::info, 20, Variant::contrast, card));
    auto *heading = plainLabel(QStringLiteral("About API Keys"), card);
    setVariant(heading, Variant::contrast);
    header->addWidget(heading, 1);
    layout->addLayout(header);
    auto *text = plainLabel(
        QStringLiteral("API keys are used for the AI Analysis and Question Enhancing features. "
                       "Please note you are billed through the llm providers and charged for the "
                       "usage with them not by Quillmere. Your keys are stored locally and "
                       "securely on your device. Never share your API keys with others."),
        card);
    text->setObjectName(QStringLiteral("apiKeyInfoText"));
    text->setWordWrap(true);
    setVariant(text, Variant::body);
    layout->addWidget(text);
    return card;
}

// Declared here because the card's button, built below, starts this dialog.
QCoro::Task<> _showApiKeyDialog(QWidget *card, AIBrand brand);

// Builds one brand's card: a header with the mark, title, status and button, then a tinted panel
// with the numbered steps.
QWidget *_buildApiKeyCard(QWidget *screen, AIBrand brand)
{
    const AIBrandInfo &info = brandInfo(brand);
    auto *card = settingsCard(screen);
    // The suffix is the provider name, so each brand's card gets a distinct object name.
    card->setObjectName(QStringLiteral("apiKeyCard_") + info.keyProviderName);
    auto *layout = cardLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *mark = plainLabel(QString(), card);
    mark->setObjectName(QStringLiteral("brandMark"));
    mark->setFixedSize(32, 32);
    mark->setAlignment(Qt::AlignCenter);
    // bindTheme runs again on every theme change, so the mark is redrawn in the new ink. The
    // pixmap is 28 pixels at the label's device pixel ratio.
    bindTheme(mark, [mark, asset = info.iconAsset](const AppTheme &theme) {
        const QColor color = brandMarkInk(theme);
        QPixmap pixmap = brandMark(asset, 28, mark->devicePixelRatioF(), color);
        if (pixmap.isNull()) // a brand without artwork gets a plain key
            pixmap = glyphIcon(icons::key, color, 28).pixmap(28, 28);
        mark->setPixmap(pixmap);
    });
    header->addWidget(mark);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The card narrows with the pane: its texts wrap rather than push the column wider.
    auto *title = new WrappedLabel(info.label + QStringLiteral(" API Key"), card);
    title->setObjectName(QStringLiteral("keyTitle"));
    setVariant(title, Variant::linkTitle);
    texts->addWidget(title);
    auto *status = new WrappedLabel(QString(), card);
    status->setObjectName(QStringLiteral("keyStatus"));
    texts->addWidget(status);
    header->addLayout(texts, 1);
    auto *button = new QPushButton(card);
    button->setObjectName(QStringLiteral("keyButton"));
    button->setCursor(Qt::PointingHandCursor);
    header->addWidget(button);
    layout->addLayout(header);

    // Each change to this brand's key reruns showKeyStatus, so the status text, its variant and
    // the button text follow the stored key.
    state::bind(card, containerOf(screen), apiKeyProviderOf(info.brand),
                [card, provider = info.keyProviderName,
                 label = info.label](const std::optional<QString> &key) {
                    showKeyStatus(card, provider, label, key);
                });
    // Using the card as context ends the connection when the card is destroyed. Errors in the
    // dialog task are reported with the given lead.
    QObject::connect(button, &QPushButton::clicked, card, [card, brand] {
        startDetached(_showApiKeyDialog(card, brand),
                      errorLead(QStringLiteral("SettingsScreen"),
                                QStringLiteral("showing the API key dialog")));
    });

    auto *panel = new QFrame(card);
    panel->setObjectName(QStringLiteral("keyGuide"));
    setVariant(panel, Variant::tintedPanel);
    auto *steps = new QVBoxLayout(panel);
    steps->setContentsMargins(12, 12, 12, 12);
    steps->setSpacing(4);
    auto *how = new WrappedLabel(
        QStringLiteral("How to get a ") + info.label + QStringLiteral(" API key:"), panel);
    setVariant(how, Variant::accent);
    steps->addWidget(how);
    // One label per step, numbered in list order, so the first step reads "1. " followed by its
    // text.
    const QStringList &texts5 = guideOf(brand).steps;
    for (int i = 0; i < texts5.size(); ++i) {
        auto *step =
            new WrappedLabel(QString::number(i + 1) + QStringLiteral(". ") + texts5[i], panel);
        // An address breaks at its slashes and dots.
        step->setBreaksAfter(QStringLiteral("/."));
        step->setObjectName(QStringLiteral("keyStep"));
        setVariant(step, Variant::body);
        steps->addWidget(step);
    }
    layout->addWidget(panel);
    return card;
}

// Builds the key dialog over the card and returns when the dialog closes.
QCoro::Task<> _showApiKeyDialog(QWidget *card, AIBrand brand)
{
    const AIBrandInfo &info = brandInfo(brand);
    auto &container = containerOf(card);
    const auto theme = currentTheme(card);
    QPointer<QWidget> cardPtr(card);
    // Held as a shared_ptr so that save and clear tasks keep the notifier after this coroutine
    // ends.
    auto keys = container.notifierPtr(apiKeyProvider);

    auto *dialog =
        new DialogCard(card, info.label + QStringLiteral(" API Key"), theme->colorScheme.primary);
    dialog->setObjectName(QStringLiteral("apiKeyDialog"));
    setDialogMaxWidth(dialog, kKeyDialogMaxWidth);
    QPointer<QWidget> dialogPtr(dialog);

    // Header: the brand's dialog icon, the title and a close cross.
    auto *outer = qobject_cast<QVBoxLayout *>(dialog->layout());
    // The card's own title label is taken out of its outer layout and put into a new header row at
    // index 0. This relies on the title being named "dialogTitle" and on the outer layout being a
    // QVBoxLayout.
    auto *titleLabel = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    outer->removeWidget(titleLabel);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(glyphLabel(guideOf(brand).dialogIcon, 24, Variant::accent, dialog));
    header->addWidget(titleLabel, 1);
    auto *close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("keyDialogClose"));
    close->setAutoRaise(true);
    setLiteralToolTip(close, QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(glyphIcon(icons::close, theme->colorScheme.primary, 20));
    close->setFocusPolicy(Qt::StrongFocus);
    // Closing goes through the dialog's QPointer, so a click arriving after destruction does
    // nothing.
    QObject::connect(close, &QToolButton::clicked, dialog, [dialogPtr] { closeDialog(dialogPtr); });
    header->addWidget(close);
    outer->insertLayout(0, header);

    auto *prompt = plainLabel(
        QStringLiteral("Enter your API key for ") + info.label + QStringLiteral(":"), dialog);
    setVariant(prompt, Variant::body);
    dialog->body()->addWidget(prompt);
    dialog->body()->addSpacing(12);
    auto *fieldBox = new QFrame(dialog);
    setVariant(fieldBox, Variant::field);
    auto *fieldLayout = new QHBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(12, 8, 12, 8);
    // A fresh field on every opening; the stored key only ever goes into this hidden field,
    // which allows no copy or drag of its text.
    auto *field = new QLineEdit(fieldBox);
    field->setObjectName(QStringLiteral("apiKeyField"));
    field->setPlaceholderText(QStringLiteral("Enter API key"));
    field->setAccessibleName(QStringLiteral("Enter API key"));
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                               | Qt::ImhNoAutoUppercase);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    setVariant(field, Variant::secret);
    // The hidden character comes from the style: polished first, it is the bullet.
    field->ensurePolished();
    field->setEchoMode(QLineEdit::Password);
    fieldLayout->addWidget(field);
    dialog->body()->addWidget(fieldBox);

    // The move happens only if the button row is a QHBoxLayout; otherwise Clear keeps the position
    // addButton gave it.
    auto *clear = dialog->addButton(QStringLiteral("Clear"), std::nullopt, Variant::errorText);
    clear->setObjectName(QStringLiteral("keyDialogClear"));
    clear->setIcon(glyphIcon(icons::deleteIcon, theme->colorScheme.error, 18));
    takeOverClick(clear);
    if (auto *row = qobject_cast<QHBoxLayout *>(clear->parentWidget()->layout())) {
        // "Clear" starts the row; the others stay at its end.
        row->removeWidget(clear);
        row->insertWidget(0, clear);
    }
    dialog->addButton(QStringLiteral("Cancel"), std::nullopt, Variant::text);
    auto *save = dialog->addButton(QStringLiteral("Save"), std::nullopt, Variant::filled);
    save->setObjectName(QStringLiteral("keyDialogSave"));
    takeOverClick(save);

    // Built again on every key change, theme change and window resize: a key that is set
    // goes back into an empty field, and "Clear" shows only while a key is set.
    auto rebuild = [clear, field, provider = &apiKeyProviderOf(info.brand), dialog] {
        const auto key = containerOf(dialog).read(*provider);
        clear->setVisible(keyIsSet(key));
        // Only an empty field is refilled, so text being typed survives a theme change or a
        // resize.
        if (keyIsSet(key) && field->text().isEmpty())
            field->setText(*key);
    };
    // The first call fills the field and sets Clear's visibility before any change arrives.
    rebuild();
    state::listenWhile(dialog, container, apiKeyProviderOf(info.brand),
                       [rebuild](auto, auto) { rebuild(); });
    state::listenWhile(dialog, container, currentThemeProvider,
                       [rebuild](auto, auto) { rebuild(); });
    // The hook is parented to the dialog, so resizes of the scope root stop triggering rebuild
    // once the dialog is gone.
    new ResizeHook(scopeRoot(card), dialog, rebuild);

    // Enter clicks Save, so it goes through the same busy guard as the mouse.
    QObject::connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    // The key can be typed or pasted at once, without reaching for the mouse.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    // The flag stays true after the first save, and saveKey closes the dialog when it finishes, so
    // each opening stores at most once.
    auto busy = std::make_shared<bool>(false);
    QObject::connect(save, &QPushButton::clicked, dialog,
                     [cardPtr, dialogPtr, keys, brand, field, busy] {
                         // A second press while the first one stores is ignored.
                         if (*busy)
                             return;
                         *busy = true;
                         startDetached(saveKey(cardPtr, dialogPtr, keys, brand, field->text()),
                                       errorLead(QStringLiteral("SettingsScreen"),
                                                 QStringLiteral("saving API key")));
                     });
    // Clear starts clearKey as its own detached task, which puts the confirmation dialog on top of
    // this one.
    QObject::connect(clear, &QPushButton::clicked, dialog, [cardPtr, dialogPtr, keys, brand] {
        startDetached(
            clearKey(cardPtr, dialogPtr, keys, brand),
            errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("clearing API key")));
    });

    // Awaited so that this task, and the dialog's listeners, last until the dialog is closed.
    auto shown = showModalDialog(card, dialog);
    co_await shown;
}

} // namespace

// Called each time the tab is built, so every visit retries a credential store that was locked.
QWidget *_buildApiKeysContent(QWidget *screen)
{
    // Opening the keys is the user's answer to a locked credential store: it is asked again.
    containerOf(screen).notifier(apiKeyProvider).retryLockedStore();
    auto *column = settingsColumn(QStringLiteral("API Keys"), screen);
    auto *layout = qobject_cast<QVBoxLayout *>(column->layout());
    layout->addWidget(_buildApiKeyInfoCard(column));
    // A 16-pixel gap goes before every brand card, the first included, which separates it from the
    // info card.
    for (const AIBrandInfo &info : aiBrands()) {
        layout->addSpacing(16);
        layout->addWidget(_buildApiKeyCard(column, info.brand));
    }
    // The column is wrapped for scrolling, so a narrow or short pane scrolls instead of clipping
    // the cards.
    return _buildScrollableContent(column);
}

} // namespace quillmere
