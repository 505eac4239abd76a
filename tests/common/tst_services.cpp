#include "services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace varunda;

namespace {

struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    int width = 0;
};

// Once the real message box is up, reads it into seen and presses the button with the
// given text.
void answerLater(Seen& seen, const QString& press) {
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.width = box->width();
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
            if (b->text() == press)
                target = b;
        }
        QVERIFY(target);
        target->click();
    });
}

} // namespace

class TestServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void questionSpeaksPortuguese_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("result");
        QTest::newRow("sim") << "Sim" << true;
        QTest::newRow("não") << "Não" << false;
    }
    void questionSpeaksPortuguese() {
        QFETCH(QString, press);
        QFETCH(bool, result);
        Seen direct;
        answerLater(direct, press);
        const bool answered = Services::messages().question(nullptr, QStringLiteral("Deseja criá-la?"));
        QCOMPARE(answered, result);
        QCOMPARE(direct.title, QStringLiteral("Varunda"));
        QCOMPARE(direct.text, QStringLiteral("Deseja criá-la?"));
        QCOMPARE(direct.icon, QMessageBox::NoIcon);
        QCOMPARE(direct.buttons.size(), 2);
        QVERIFY(direct.buttons.contains(QStringLiteral("Sim")));
        QVERIFY(direct.buttons.contains(QStringLiteral("Não")));
    }

    void noticesAndTitles() {
        Seen info;
        answerLater(info, QStringLiteral("OK"));
        Services::messages().information(nullptr, QStringLiteral("Usuário não existente."));
        QCOMPARE(info.title, QStringLiteral("Varunda"));
        QCOMPARE(info.icon, QMessageBox::Information);
        QCOMPARE(info.buttons, QStringList{QStringLiteral("OK")});

        Seen warn;
        answerLater(warn, QStringLiteral("OK"));
        Services::messages().exclamation(nullptr, QStringLiteral("Estado inválido."),
                                         QStringLiteral("Cidade/Estado"));
        QCOMPARE(warn.title, QStringLiteral("Cidade/Estado"));
        QCOMPARE(warn.icon, QMessageBox::Warning);
    }

    void destructiveQuestionDefaultsToNo_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("result");
        QTest::newRow("sim") << "Sim" << true;
        QTest::newRow("não") << "Não" << false;
    }
    void destructiveQuestionDefaultsToNo() {
        QFETCH(QString, press);
        QFETCH(bool, result);
        Seen seen;
        answerLater(seen, press);
        QCOMPARE(
            Services::messages().destructiveQuestion(nullptr, QStringLiteral("Você confirma a exclusão?")),
            result);
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.defaultButton, QStringLiteral("Não"));
        QCOMPARE(seen.buttons.size(), 2);
        QCOMPARE(seen.title, QStringLiteral("Varunda"));
    }

    // A box is at least as wide as its title needs, however short its text.
    void titleShownInFull_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("program") << "Varunda";
        QTest::newRow("long") << "Cadastro de Clientes - Cidade/Estado de entrega";
    }
    void titleShownInFull() {
        QFETCH(QString, title);
        Seen seen;
        answerLater(seen, QStringLiteral("OK"));
        Services::messages().information(nullptr, QStringLiteral("Ok."), title);
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.icon, QMessageBox::Information);
        QVERIFY2(seen.width >= messageBoxWidthFor(title), qPrintable(QString::number(seen.width)));
        QVERIFY(messageBoxWidthFor(title) > QFontMetrics(QApplication::font()).horizontalAdvance(title));
    }
};

QTEST_MAIN(TestServices)
#include "tst_services.moc"
