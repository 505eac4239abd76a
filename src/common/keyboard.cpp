/*
 * Makes Enter on a focused push button click it, and loads Qt's Brazilian Portuguese texts into
 * the running application. Both functions hang a named child object on the application and look
 * for it by that name first, so a second call adds nothing. Both need the application object:
 * before it exists, they return without doing anything, and loadToolkitTranslations then returns
 * false.
 */
#include "keyboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>

namespace varunda {

namespace {

// Installed on the application itself, so it sees every key press before the focused widget does.
class EnterPressesButton final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Ctrl+Enter and the like stay with whatever binds them.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Only a push button that has the focus reacts; every other widget keeps its Enter.
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->hasFocus())
            return false;
        // A held key presses once, as Space does.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        // The key is consumed even when nothing is clicked, so a held Enter or an Enter on a
        // disabled button goes no further.
        return true;
    }
};

} // namespace

void installEnterPressesButton() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const QLatin1String name("varunda_enter_presses_button");
    // The object name is how a second call knows the filter is already there.
    if (app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new EnterPressesButton(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

bool loadToolkitTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    const QLatin1String name("varunda_qt_pt_BR");
    if (app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly))
        return true;
    // Debian's qt6-translations-l10n fills Qt's own folder; an installation on Windows
    // carries them beside the program.
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              programFolder + QStringLiteral("/translations"), programFolder};
    auto* translator = new QTranslator(app);
    translator->setObjectName(name);
    // Folders are tried in order, and in each one "qtbase_pt_BR" before "qt_pt_BR". The first
    // catalogue that both loads and installs wins.
    for (const QString& folder : folders) {
        for (const QLatin1String catalogue : {QLatin1String("qtbase_pt_BR"), QLatin1String("qt_pt_BR")}) {
            if (translator->load(catalogue, folder) && QCoreApplication::installTranslator(translator))
                return true;
        }
    }
    // When nothing loads, the translator is deleted, so it leaves no named child and a later call
    // searches again.
    delete translator;
    return false;
}

} // namespace varunda
