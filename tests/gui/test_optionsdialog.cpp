// The options dialog driven through its widgets: the form checks in their order, each
// field's check naming the field, passwords, the numeric test page through the pty modem
// simulator, the connection test, and what reaches the engine and the portfolio file.
#include "GuiRig.h"

#include "core/PortfolioFile.h"
#include "gui/ModemDialog.h"
#include "gui/OptionsDialog.h"
#include "secrets/FileSecrets.h"
#include "secrets/SecretStore.h"
#include "settings/SettingsStore.h"
#include "sim/ModemSimulator.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <sys/stat.h>

using namespace kestrova;
using testing::child;
using testing::GuiRig;
using testing::retype;

namespace {

void save(QWidget* dialog)
{
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdSave")), Qt::LeftButton);
}

// The field that has the focus within the dialog (the offscreen windows are never active).
QString focusName(QWidget* dialog)
{
    return dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
}

// A setup that passes every check, kept in a portfolio file.
void goodSetup(GuiRig& rig)
{
    core::Options& o = rig.app->state().options;
    o.paging.pagerId = QStringLiteral("5551234");
    o.smtp.enabled = true;
    o.smtp.hostName = QStringLiteral("mail.example.com");
    o.smtp.recipient = QStringLiteral("pager@example.com");
    o.smtp.password = QStringLiteral("Old-Secr3t");
    QVERIFY(rig.app->saveAs(rig.path(QStringLiteral("setup.pgr"))));
    rig.host.shownMessages.clear();
}

// A sources.json of three definitions (one needing a key) and one broken one.
void writeSources(GuiRig& rig)
{
    QFile f(rig.path(QStringLiteral("sources.json")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Built line by line: a raw string literal with braces confuses moc in this file.
    const char* const lines[] = {
        "{",
        "  \"order\": [\"Quick\", \"servers.dat\"],",
        "  \"sources\": [",
        "    { \"name\": \"Quick\", \"format\": \"csv\", \"url\": \"http://127.0.0.1:9/q?s={symbol}\",",
        "      \"fields\": { \"last\": \"Close\" } },",
        "    { \"name\": \"Keyed\", \"format\": \"json\", \"url\": \"http://127.0.0.1:9/q?s={symbol}&token={key}\",",
        "      \"fields\": { \"last\": \"/c\" } },",
        "    { \"name\": \"Broken\", \"format\": \"json\", \"url\": \"http://127.0.0.1:9/q?s={symbol}\",",
        "      \"fields\": { \"last\": \"c\" } }",
        "  ]",
        "}",
    };
    for (const char* line : lines) {
        f.write(line);
        f.write("\n");
    }
}

core::Options savedOptions(const QString& file)
{
    core::PortfolioTable t;
    core::Options o;
    core::PortfolioFile::read(file, t, o);
    return o;
}

} // namespace

class TestOptionsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { testing::clearSettingsStore(); }

    void checksStopAtTheFirstInTheirOrder()
    {
        GuiRig rig;
        rig.start();
        goodSetup(rig);
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        retype(&dlg, QStringLiteral("pager.max_length"), QStringLiteral("0"));
        retype(&dlg, QStringLiteral("smtp.recipient"), QStringLiteral("pager at example"));
        testing::toggle(child<QCheckBox>(&dlg, QStringLiteral("proxy.enabled")));

        const QStringList expected{
            QStringLiteral("You must enter a non-zero maximum page length."),
            QStringLiteral("You must enter a valid recipient email address"),
            QStringLiteral("You must enter either a host name or host address for the proxy server."),
        };
        const QStringList fixes{QStringLiteral("pager.max_length=120"), QStringLiteral("smtp.recipient=me@pager.net"),
                                QStringLiteral("proxy.address=10.1.2.3")};
        for (int i = 0; i < expected.size(); ++i) {
            rig.host.shownMessages.clear();
            save(&dlg);
            QCOMPARE(rig.host.shownMessages, QStringList{expected[i]});
            QVERIFY(dlg.isVisible());
            const QString name = fixes[i].section(u'=', 0, 0);
            // The field to correct has the focus, on its tab (for the proxy: the host name).
            QCOMPARE(focusName(&dlg), i == 2 ? QStringLiteral("proxy.host") : name);
            QVERIFY(dlg.tabs()->currentWidget()->isAncestorOf(dlg.focusWidget()));
            QCOMPARE(rig.app->state().options.paging.maxLength, qint16(80)); // nothing stored yet
            retype(&dlg, name, fixes[i].section(u'=', 1));
        }
        rig.host.shownMessages.clear();
        save(&dlg);
        QCOMPARE(rig.host.shownMessages, QStringList{});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        const core::Options& o = rig.app->state().options;
        QCOMPARE(o.paging.maxLength, qint16(120));
        QCOMPARE(o.smtp.recipient, QStringLiteral("me@pager.net"));
        QVERIFY(o.proxy.enabled);
        QCOMPARE(o.proxy.hostAddress, QStringLiteral("10.1.2.3"));
        QCOMPARE(o.smtp.password, QStringLiteral("Old-Secr3t")); // untouched field keeps the stored one
        QVERIFY(rig.app->state().fileModified);
        QVERIFY(rig.app->save());
        const core::Options back = savedOptions(rig.app->state().currentFile);
        QCOMPARE(back.paging.maxLength, qint16(120));
        QCOMPARE(back.proxy.hostAddress, QStringLiteral("10.1.2.3"));
        QCOMPARE(back.smtp.password, QStringLiteral("Old-Secr3t"));
    }

    // The pager's and the e-mail route's page lengths share a label; what each one means is
    // told apart where the pointer rests.
    void pageLengthsToldApart()
    {
        GuiRig rig;
        rig.start();
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        QCOMPARE(child<QLineEdit>(&dlg, QStringLiteral("pager.max_length"))->toolTip(),
                 QStringLiteral("Max number of characters per line on your pager display."));
        QVERIFY(child<QLineEdit>(&dlg, QStringLiteral("smtp.max_length"))->toolTip() !=
                child<QLineEdit>(&dlg, QStringLiteral("pager.max_length"))->toolTip());
    }

    void fieldCheckNamesTheField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("tab");
        // clang-format off
        QTest::newRow("port as text") << "smtp.port" << "smtp" << "SMTP Port: expects a whole number, not \"smtp\"" << 1;
        QTest::newRow("port too high") << "mail.port" << "70000" << "POP Port: must be between 1 and 65535" << 3;
        QTest::newRow("phone in words") << "pager.phone" << "call the desk" << "PGR Service Phone No.: expects a phone number: digits and the dialling characters * # , ( ) - +" << 0;
        QTest::newRow("name in the address field") << "smtp.address" << "mail.example.com" << "SMTP Host Address: expects an IP address such as 192.168.1.10" << 1;
        QTest::newRow("sender not an address") << "smtp.from" << "me" << "Return Email Address: expects an e-mail address such as pager@example.com" << 1;
        QTest::newRow("mail size") << "prefs.mail_size" << "lots" << "Max Message Size (KB): expects a whole number, not \"lots\"" << 3;
        QTest::newRow("dial time-out") << "connection.timeout" << "0" << "Time-out (sec): must be between 1 and 3600" << 4;
        QTest::newRow("news days") << "news.purge_days" << "-1" << "Keep stories (days): must be between 0 and 3650" << 5;
        QTest::newRow("push to an ftp server") << "push.url" << "ftp://files.example.net/pages" << "URL: expects an http:// or https:// URL" << 2;
        // clang-format on
    }
    void fieldCheckNamesTheField()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, tab);
        GuiRig rig;
        rig.start();
        goodSetup(rig);
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        dlg.tabs()->setCurrentIndex(tab);
        auto* edit = child<QLineEdit>(&dlg, name);
        if (!edit->isEnabled()) {
            // Fields of the dial-up link only take input when dial-up is chosen, those of the
            // push route when it is switched on.
            if (auto* dialup = dlg.tabs()->currentWidget()->findChild<QRadioButton*>()) {
                QTest::mouseClick(dialup, Qt::LeftButton);
            } else {
                testing::toggle(dlg.tabs()->currentWidget()->findChild<QCheckBox*>());
            }
        }
        retype(&dlg, name, typed);
        dlg.tabs()->setCurrentIndex(7); // Save from another tab: the dialog goes back to the field
        save(&dlg);
        QCOMPARE(rig.host.shownMessages, QStringList{message});
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.tabs()->currentIndex(), tab);
        QCOMPARE(focusName(&dlg), name);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!rig.app->state().fileModified);
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("action"); // keep, type, forget
        QTest::addColumn<QString>("stored");
        QTest::newRow("left alone") << "keep" << QStringLiteral("Old-Secr3t");
        QTest::newRow("typed over") << "type" << QStringLiteral("N3w-pass!");
        QTest::newRow("forgotten") << "forget" << QString();
    }
    void passwords()
    {
        QFETCH(QString, action);
        QFETCH(QString, stored);
        GuiRig rig;
        rig.start();
        goodSetup(rig);
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        auto* pass = child<QLineEdit>(&dlg, QStringLiteral("smtp.password"));
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        QCOMPARE(pass->text(), QString()); // never filled in, not even masked
        QCOMPARE(pass->placeholderText(), QStringLiteral("stored - type to replace"));
        for (QLineEdit* e : dlg.findChildren<QLineEdit*>()) {
            QVERIFY(!e->text().contains(QStringLiteral("Secr3t")));
        }
        if (action == QLatin1String("type")) {
            retype(&dlg, QStringLiteral("smtp.password"), stored);
        } else if (action == QLatin1String("forget")) {
            pass->actions().first()->trigger();
            QCOMPARE(pass->placeholderText(), QString());
        }
        save(&dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(rig.app->state().options.smtp.password, stored);
        QCOMPARE(rig.app->state().fileModified, action != QLatin1String("keep"));
    }

    // A log-on in the push URL is shown as *** and kept while that text is left alone.
    void pushRoute_data()
    {
        QTest::addColumn<QString>("typedUrl"); // empty: left as shown
        QTest::addColumn<QString>("savedUrl");
        QTest::newRow("URL left alone") << QString() << QStringLiteral("https://me:S3cret@ntfy.example.net/stocks");
        QTest::newRow("URL typed over") << QStringLiteral("http://127.0.0.1:8080/alerts")
                                        << QStringLiteral("http://127.0.0.1:8080/alerts");
    }
    void pushRoute()
    {
        QFETCH(QString, typedUrl);
        QFETCH(QString, savedUrl);
        GuiRig rig;
        rig.start();
        rig.app->state().options.push.url = QStringLiteral("https://me:S3cret@ntfy.example.net/stocks");
        goodSetup(rig);
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        QCOMPARE(child<QLineEdit>(&dlg, QStringLiteral("push.url"))->text(),
                 QStringLiteral("https://me:***@ntfy.example.net/stocks"));
        QVERIFY(!child<QLineEdit>(&dlg, QStringLiteral("push.url"))->isEnabled()); // the route is off
        for (QLineEdit* e : dlg.findChildren<QLineEdit*>()) {
            QVERIFY(!e->text().contains(QStringLiteral("S3cret")));
        }
        testing::toggle(child<QCheckBox>(&dlg, QStringLiteral("push.enabled")));
        auto* style = child<QComboBox>(&dlg, QStringLiteral("push.style"));
        style->setFocus();
        QTest::keyClick(style, Qt::Key_Down); // JSON webhook
        if (!typedUrl.isEmpty()) {
            retype(&dlg, QStringLiteral("push.url"), typedUrl);
        }
        retype(&dlg, QStringLiteral("push.token"), QStringLiteral("tk-77"));
        retype(&dlg, QStringLiteral("push.timeout"), QStringLiteral("12"));
        save(&dlg);
        QCOMPARE(rig.host.shownMessages, QStringList{});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(rig.app->save());
        const core::Options back = savedOptions(rig.app->state().currentFile);
        QVERIFY(back.push.enabled);
        QCOMPARE(back.push.style, qint16(1));
        QCOMPARE(back.push.url, savedUrl);
        QCOMPARE(back.push.token, QStringLiteral("tk-77"));
        QCOMPARE(back.push.timeout, qint16(12));
    }

    // The failure order and the keys of sources.json: what the list offers, what Save
    // hands the engine, and keys that never show, survive a Save that leaves them alone, and
    // are replaced or forgotten through their field.
    void sourcesTab_data()
    {
        QTest::addColumn<QString>("storedOrder");
        QTest::addColumn<QStringList>("shown"); // "+" ticked, "-" not
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("savedOrder");
        QTest::addColumn<QString>("keyTyped"); // empty: left alone; "forget": the field's Forget action
        QTest::addColumn<QString>("keyStored");
        const QStringList fileOrder{"+Quick", "+servers.dat", "-Keyed"};
        const QString old = QStringLiteral("K-old-42");
        // clang-format off
        QTest::newRow("left alone keeps following the file") << "" << fileOrder << QStringList{} << "" << "" << old;
        QTest::newRow("stored order first, the rest unticked") << "Keyed,Quick" << QStringList{"+Keyed", "+Quick", "-servers.dat"} << QStringList{} << "Keyed,Quick" << "" << old;
        QTest::newRow("tick and move up") << "" << fileOrder << QStringList{"tick 2", "up", "up"} << "Keyed,Quick,servers.dat" << "" << old;
        QTest::newRow("untick and move down") << "" << fileOrder << QStringList{"tick 0", "down", "down"} << "servers.dat" << "" << old;
        QTest::newRow("a name no definition has is kept") << "Gone,Quick" << QStringList{"+Gone", "+Quick", "-Keyed", "-servers.dat"} << QStringList{"tick 2"} << "Gone,Quick,Keyed" << "" << old;
        QTest::newRow("key typed replaces") << "" << fileOrder << QStringList{} << "" << " K-new-7 " << "K-new-7";
        QTest::newRow("key forgotten") << "" << fileOrder << QStringList{} << "" << "forget" << "";
        // clang-format on
    }
    void sourcesTab()
    {
        QFETCH(QString, storedOrder);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, actions);
        QFETCH(QString, savedOrder);
        QFETCH(QString, keyTyped);
        QFETCH(QString, keyStored);
        testing::clearSettingsStore();
        GuiRig rig;
        rig.start();
        writeSources(rig);
        rig.app->state().options.sources.order = storedOrder;
        goodSetup(rig);
        {
            // As an older version left the key: scrambled in the settings store.
            settings::SettingsStore store;
            store.save(settings::kSettingsSection, QStringLiteral("SourceKey_keyed"),
                       QStringLiteral("scrambled:AEgcGBZCQlM="));
            QVERIFY(store.sync());
        }
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        auto* list = child<QListWidget>(&dlg, QStringLiteral("sources.order"));
        QStringList seen;
        for (int i = 0; i < list->count(); ++i) {
            seen << (list->item(i)->checkState() == Qt::Checked ? u'+' : u'-') + list->item(i)->text();
        }
        QCOMPARE(seen, shown);
        // The broken definition is not offered, and the tab says why.
        QVERIFY(child<QLabel>(&dlg, QStringLiteral("lblSourceProblems"))->text().contains(QStringLiteral("Broken")));
        auto* key = child<QLineEdit>(&dlg, QStringLiteral("sources.key.keyed"));
        QCOMPARE(key->text(), QString());
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QVERIFY(!key->placeholderText().isEmpty());
        for (const QString& a : actions) {
            if (a.startsWith(QLatin1String("tick "))) {
                QListWidgetItem* item = list->item(a.mid(5).toInt());
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                list->setCurrentItem(item);
            } else {
                QTest::mouseClick(child<QPushButton>(&dlg, a == QLatin1String("up") ? QStringLiteral("cmdSourceUp")
                                                                                    : QStringLiteral("cmdSourceDown")),
                                  Qt::LeftButton);
            }
        }
        if (keyTyped == QLatin1String("forget")) {
            QCOMPARE(key->actions().size(), 1);
            key->actions().first()->trigger();
        } else if (!keyTyped.isEmpty()) {
            retype(&dlg, QStringLiteral("sources.key.keyed"), keyTyped);
        }
        save(&dlg);
        QCOMPARE(rig.host.shownMessages, QStringList{});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(rig.app->state().options.sources.order, savedOrder);
        // The key is in the secret store (no secret service here: its private folder) and
        // has left the settings store.
        QCOMPARE(secrets::SecretStore().read(QStringLiteral("SourceKey_keyed")), keyStored);
        QVERIFY(!settings::SettingsStore().contains(settings::kSettingsSection, QStringLiteral("SourceKey_keyed")));
        struct stat st = {};
        const QByteArray keyFile = QFile::encodeName(secrets::FileSecrets::defaultFolder() + "/SourceKey_keyed");
        QCOMPARE(::stat(keyFile.constData(), &st) == 0, !keyStored.isEmpty());
        if (!keyStored.isEmpty()) {
            QCOMPARE(st.st_mode & 0777, 0600u);
        }
    }

    void preferencesReachTheStore()
    {
        GuiRig rig;
        rig.start();
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        testing::toggle(child<QCheckBox>(&dlg, QStringLiteral("prefs.check_mail")));
        testing::toggle(child<QCheckBox>(&dlg, QStringLiteral("prefs.check_updates")));
        retype(&dlg, QStringLiteral("prefs.mail_size"), QStringLiteral("64"));
        retype(&dlg, QStringLiteral("modem.device"), QStringLiteral("/dev/ttyUSB1"));
        auto* speed = child<QComboBox>(&dlg, QStringLiteral("cboSpeed"));
        speed->setFocus();
        QTest::keyClick(speed, Qt::Key_End);
        auto* stop = child<QComboBox>(&dlg, QStringLiteral("cboStopBits"));
        stop->setFocus();
        QTest::keyClick(stop, Qt::Key_Down);
        save(&dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const settings::SettingsStore store;
        QCOMPARE(store.get(settings::kSettingsSection, QStringLiteral("CheckMail")), QStringLiteral("0"));
        QCOMPARE(store.get(settings::kSettingsSection, QStringLiteral("CheckUpdates")), QStringLiteral("False"));
        QCOMPARE(store.get(settings::kSettingsSection, QStringLiteral("MailSize")), QStringLiteral("64"));
        QCOMPARE(store.get(settings::kSettingsSection, QStringLiteral("ModemDevice")), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(rig.app->state().options.modem.settings, QStringLiteral("19200,N,8,1.5"));
        QCOMPARE(rig.app->state().labels.email, QStringLiteral("Not checked"));
    }

    void numericTestPageThroughTheModem()
    {
        sim::ModemScript script;
        script.numeric = {QStringLiteral("5559")};
        sim::ModemSimulator modem(script);
        QVERIFY2(modem.isValid(), qPrintable(modem.error()));
        GuiRig rig;
        rig.start();
        rig.app->state().prefs.modemDevice = modem.slavePath();
        rig.app->setUpSerial();
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        auto* test = child<QPushButton>(&dlg, QStringLiteral("cmdTestPage"));
        QVERIFY(!test->isEnabled()); // an alphanumeric pager has no numeric test page
        testing::toggle(child<QCheckBox>(&dlg, QStringLiteral("pager.numeric")));
        retype(&dlg, QStringLiteral("pager.phone"), QStringLiteral("5559"));
        retype(&dlg, QStringLiteral("pager.numeric_prefix"), QStringLiteral(",9"));
        retype(&dlg, QStringLiteral("pager.numeric_wait"), QStringLiteral("4"));
        QTest::mouseClick(test, Qt::LeftButton);
        QCOMPARE(dlg.testPageResult(), QStringLiteral("Digital Pager: Message 1 Sent"));
        QCOMPARE(modem.calls.size(), 1);
        QCOMPARE(modem.calls[0].digits, QStringLiteral(",,,901*2*1234#"));
        // The test used what the dialog shows; Cancel keeps none of it.
        QTest::mouseClick(child<QPushButton>(&dlg, QStringLiteral("cmdCancel")), Qt::LeftButton);
        QVERIFY(!rig.app->state().options.paging.numeric);
        QCOMPARE(rig.app->state().options.paging.phone, QString());
    }

    void connectionTest()
    {
        GuiRig rig;
        rig.start();
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        QTest::mouseClick(child<QPushButton>(&dlg, QStringLiteral("cmdTestConnection")), Qt::LeftButton);
        QCOMPARE(rig.host.shownMessages, QStringList{QStringLiteral("Successful Connection!")});
    }

    void modemSettingsFromTheOptions()
    {
        GuiRig rig;
        rig.start();
        gui::OptionsDialog dlg(nullptr, *rig.app, rig.host);
        dlg.show();
        retype(&dlg, QStringLiteral("pager.retries"), QStringLiteral("7"));
        rig.host.scriptedInputs.push_back(QStringLiteral("USR Sportster"));
        bool sawRetries = false;
        auto acted = testing::onModal<gui::ModemDialog>([&sawRetries](gui::ModemDialog* modem) {
            // It opens with what the options dialog shows, not with what was saved.
            sawRetries = modem->findChild<QLineEdit*>(QStringLiteral("txtRetries"))->text() == QLatin1String("7");
            QTest::mouseClick(modem->findChild<QPushButton*>(QStringLiteral("cmdAdd")), Qt::LeftButton);
            retype(modem, QStringLiteral("txtRetries"), QStringLiteral("9"));
            QTest::mouseClick(modem->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(&dlg, QStringLiteral("cmdModem")), Qt::LeftButton);
        QVERIFY(*acted);
        QVERIFY(sawRetries);
        QCOMPARE(child<QLineEdit>(&dlg, QStringLiteral("pager.retries"))->text(), QStringLiteral("9"));
        QCOMPARE(rig.app->state().options.modem.lastIndex, qint16(2)); // nothing stored before Save
        save(&dlg);
        QCOMPARE(rig.app->state().options.paging.retries, qint16(9));
        QCOMPARE(rig.app->state().options.modem.lastIndex, qint16(3));
        QCOMPARE(rig.app->state().options.modem.profiles[3].name, QStringLiteral("USR Sportster"));
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "test_optionsdialog.moc"
