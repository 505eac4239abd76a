#include "customerregister.h"
#include "fakes.h"
#include "mainwindow.h"
#include "maskededit.h"
#include "ordermaintenance.h"
#include "productregister.h"
#include "reportwindow.h"
#include "stockentry.h"
#include "testdb.h"
#include "userregister.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

using namespace varunda;

namespace {

// How the focus reaches a field.
enum class Path {
    Tab,       // the Tab key
    Button,    // a button or a key that sends the focus there ("&Novo", F2, an accessibility press)
    ClickPast, // a click past the digits typed, where the caret would wait after the blanks
};

std::unique_ptr<QWidget> makeWindow(const QString& name) {
    if (name == QLatin1String("a"))
        return std::make_unique<MainWindow>();
    if (name == QLatin1String("cad_pro"))
        return std::make_unique<ProductRegister>(nullptr);
    if (name == QLatin1String("cad_cli"))
        return std::make_unique<CustomerRegister>();
    if (name == QLatin1String("cad_usu"))
        return std::make_unique<UserRegister>();
    if (name == QLatin1String("ent"))
        return std::make_unique<StockEntry>();
    if (name == QLatin1String("cons_ped"))
        return std::make_unique<OrderMaintenance>(nullptr);
    if (name == QLatin1String("rel"))
        return std::make_unique<ReportWindow>();
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Path)

class TestMaskedFields : public QObject {
    Q_OBJECT
private slots:
    void typingStartsAtFirstEmptyPosition_data();
    void typingStartsAtFirstEmptyPosition();
};

void TestMaskedFields::typingStartsAtFirstEmptyPosition_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<Path>("path");
    const std::pair<const char*, Path> paths[] = {
        {"tab", Path::Tab}, {"button", Path::Button}, {"click past the blanks", Path::ClickPast}};
    for (const char* window : {"a", "cad_pro", "cad_cli", "cad_usu", "ent", "cons_ped", "rel"})
        for (const auto& [caption, path] : paths)
            QTest::addRow("%s, %s", window, caption) << QString::fromLatin1(window) << path;
}

// Every masked field of every window takes the digits typed from its first empty position,
// however the focus got there; none is lost behind the blanks.
void TestMaskedFields::typingStartsAtFirstEmptyPosition() {
    QFETCH(QString, window);
    QFETCH(Path, path);
    test::FakeServices fakes;
    auto db = test::createProgramDatabase();
    const std::unique_ptr<QWidget> w = makeWindow(window);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    const QList<MaskedEdit*> fields = w->findChildren<MaskedEdit*>();
    int tried = 0;
    for (MaskedEdit* field : fields) {
        if (!field->isVisible() || !field->isEnabled() || field->isReadOnly())
            continue;
        ++tried;
        // An emptied field leaves the caret after its blanks.
        field->clear();
        field->setCursorPosition(field->text().size());
        switch (path) {
        case Path::Tab:
            field->setFocus(Qt::TabFocusReason);
            break;
        case Path::Button:
            field->setFocus(Qt::OtherFocusReason);
            break;
        case Path::ClickPast:
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
            break;
        }
        QVERIFY2(field->hasFocus(), qPrintable(field->objectName()));
        QTest::keyClicks(field, QStringLiteral("12"));
        QVERIFY2(field->digits() == QLatin1String("12"),
                 qPrintable(field->objectName() + QStringLiteral(": ") + field->text()));
        // Whatever else the window does with the number, the next field's check starts clean.
        field->clear();
        QApplication::processEvents();
        fakes.messages.clear();
    }
    QVERIFY2(tried > 0, "no masked field to type into");
}

QTEST_MAIN(TestMaskedFields)
#include "tst_maskedfields.moc"
