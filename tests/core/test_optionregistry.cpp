#include "core/ModemProfiles.h"
#include "core/OptionChecks.h"
#include "core/OptionRegistry.h"
#include "core/PortfolioFile.h"

#include "TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace kestrova::core;

namespace {

// A valid value for the option that differs from what a fresh Options holds.
QString otherValue(const OptionDef& d, const Options& fresh, int salt)
{
    const QString now = d.get(fresh);
    switch (d.type) {
    case OptionType::Bool:
        return now == QLatin1String("true") ? QStringLiteral("false") : QStringLiteral("true");
    case OptionType::Int: {
        const int n = now.toInt();
        if (d.name == QLatin1String("modem.profile")) {
            return QStringLiteral("1");
        }
        return QString::number(n == d.max ? d.min : std::min(d.max, std::max(d.min, n + 1 + salt % 3)));
    }
    case OptionType::Password:
        return QStringLiteral("pw-%1").arg(salt);
    case OptionType::Text:
        if (d.name.endsWith(QLatin1String("_time"))) {
            return QStringLiteral("10:%1 am").arg(10 + salt % 50);
        }
        if (d.name == QLatin1String("modem.settings")) {
            return QStringLiteral("2400,E,7,2");
        }
        if (d.name == QLatin1String("push.url")) {
            return QStringLiteral("https://h%1.example/t").arg(salt);
        }
        if (d.name == QLatin1String("smtp.recipient") || d.name == QLatin1String("smtp.from")) {
            return QStringLiteral("r%1@example").arg(salt);
        }
        if (d.name.endsWith(QLatin1String(".address"))) {
            return QStringLiteral("10.0.0.%1").arg(salt % 250);
        }
        if (d.name == QLatin1String("pager.phone") || d.name == QLatin1String("pager.numeric_prefix") ||
            d.name == QLatin1String("proxy.port")) {
            return QString::number(1000 + salt);
        }
        return QStringLiteral("v%1").arg(salt);
    }
    return {};
}

} // namespace

class TestOptionRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAreUniqueAndComplete()
    {
        QSet<QString> seen;
        for (const OptionDef& d : OptionRegistry::all()) {
            QVERIFY2(!seen.contains(d.name.toLower()), qPrintable(d.name));
            seen.insert(d.name.toLower());
            QVERIFY2(d.inStore() || (d.get && d.set), qPrintable(d.name));
        }
        const QStringList needed{"paging.enabled",    "pager.id",           "pager.phone",
                                 "pager.max_length",  "pager.retries",      "pager.retry_seconds",
                                 "pager.numeric",     "pager.numeric_wait", "pager.numeric_prefix",
                                 "modem.port",        "modem.settings",     "modem.device",
                                 "modem.profile",     "modem.pulse",        "smtp.enabled",
                                 "smtp.host",         "smtp.address",       "smtp.port",
                                 "smtp.from",         "smtp.recipient",     "smtp.domain",
                                 "smtp.max_length",   "mail.server",        "mail.port",
                                 "mail.user",         "mail.password",      "mail.mode",
                                 "mail.page_headers", "connection.type",    "connection.entry",
                                 "quotes.server",     "quotes.fastest",     "alarms.mode",
                                 "alarms.select",     "alarms.select_mode", "page.layout",
                                 "schedule.enabled",  "schedule.interval",  "smtp.security",
                                 "smtp.user",         "smtp.password",      "mail.security",
                                 "proxy.port",        "quotes.market_url",  "gate_flag"};
        for (const QString& n : needed) {
            QVERIFY2(OptionRegistry::find(n), qPrintable(n));
        }
        QCOMPARE(OptionRegistry::find(QStringLiteral("Pager.ID")), OptionRegistry::find(QStringLiteral("pager.id")));
        QVERIFY(!OptionRegistry::find(QStringLiteral("pager")));
    }

    void values_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown"); // what get/display gives afterwards when accepted
        // clang-format off
        QTest::newRow("page length") << "pager.max_length" << "120" << true << "120";
        QTest::newRow("zero page length") << "pager.max_length" << "0" << false << "";
        QTest::newRow("page length text") << "pager.max_length" << "long" << false << "";
        QTest::newRow("page length fraction") << "pager.max_length" << "12.5" << false << "";
        QTest::newRow("page length beyond 16 bits") << "pager.max_length" << "40000" << false << "";
        QTest::newRow("bool yes") << "paging.enabled" << "yes" << true << "true";
        QTest::newRow("bool OFF") << "smtp.enabled" << "OFF" << true << "false";
        QTest::newRow("bool other") << "paging.enabled" << "maybe" << false << "";
        QTest::newRow("high port") << "smtp.port" << "60000" << true << "60000";
        QTest::newRow("port zero") << "mail.port" << "0" << false << "";
        QTest::newRow("port too high") << "smtp.port" << "65536" << false << "";
        QTest::newRow("com port 8") << "modem.port" << "8" << true << "8";
        QTest::newRow("com port 9") << "modem.port" << "9" << false << "";
        QTest::newRow("serial settings") << "modem.settings" << "19200,n,8,1.5" << true << "19200,n,8,1.5";
        QTest::newRow("serial settings junk") << "modem.settings" << "fast" << false << "";
        QTest::newRow("profile in use") << "modem.profile" << "1" << true << "1";
        QTest::newRow("profile not in use") << "modem.profile" << "3" << false << "";
        QTest::newRow("time am") << "schedule.open_time" << "03:42:00 pm" << true << "03:42:00 pm";
        QTest::newRow("time 24h") << "schedule.stop_time" << "16:00" << true << "16:00";
        QTest::newRow("time bad hour") << "schedule.start_time" << "13:00 pm" << false << "";
        QTest::newRow("time bad minute") << "schedule.close_time" << "4:60 pm" << false << "";
        QTest::newRow("interval") << "schedule.interval" << "5" << true << "5";
        QTest::newRow("interval zero") << "schedule.interval" << "0" << false << "";
        QTest::newRow("quote server 12") << "quotes.server" << "12" << true << "12";
        QTest::newRow("quote server 13") << "quotes.server" << "13" << false << "";
        QTest::newRow("mail mode 4") << "mail.mode" << "4" << false << "";
        QTest::newRow("text with comma") << "connection.entry" << "ISP, evenings" << true << "ISP, evenings";
        QTest::newRow("sender") << "smtp.from" << "me.too@mail.example.com" << true << "me.too@mail.example.com";
        QTest::newRow("sender not an address") << "smtp.from" << "me at example" << false << "";
        QTest::newRow("recipient two ats") << "smtp.recipient" << "a@b@" << false << "";
        QTest::newRow("host address") << "smtp.address" << "192.168.1.10" << true << "192.168.1.10";
        QTest::newRow("host address ipv6") << "proxy.address" << "fe80::1" << true << "fe80::1";
        QTest::newRow("host address octet 256") << "smtp.address" << "256.1.1.1" << false << "";
        QTest::newRow("host name in address field") << "proxy.address" << "proxy.example.com" << false << "";
        QTest::newRow("host name") << "smtp.host" << "mail.example.com" << true << "mail.example.com";
        QTest::newRow("host name as address") << "mail.server" << "127.0.0.1" << true << "127.0.0.1";
        QTest::newRow("host name with blank") << "smtp.host" << "mail example" << false << "";
        QTest::newRow("host left empty") << "smtp.host" << "" << true << "";
        QTest::newRow("phone") << "pager.phone" << "(555) 010-0100,,9" << true << "(555) 010-0100,,9";
        QTest::newRow("phone in words") << "pager.phone" << "call me" << false << "";
        QTest::newRow("preceding characters") << "pager.numeric_prefix" << ",,*9" << true << ",,*9";
        QTest::newRow("proxy port") << "proxy.port" << "3128" << true << "3128";
        QTest::newRow("proxy port text") << "proxy.port" << "http" << false << "";
        QTest::newRow("text with quote") << "smtp.from" << "a\"b" << false << "";
        QTest::newRow("recipient") << "smtp.recipient" << "pager@example" << true << "pager@example";
        QTest::newRow("recipient no at") << "smtp.recipient" << "pager" << false << "";
        QTest::newRow("pager user 25") << "pager.user" << QString(25, u'u') << true << QString(25, u'u');
        QTest::newRow("pager user 26") << "pager.user" << QString(26, u'u') << false << "";
        QTest::newRow("password shown masked") << "mail.password" << "s3cret" << true << "***";
        QTest::newRow("password non-ascii") << "smtp.password" << "s\u00e9same" << false << "";
        QTest::newRow("logon password") << "quotes.logon.4.password" << "x" << true << "***";
        QTest::newRow("logon user") << "quotes.logon.4.user" << "me" << true << "me";
        QTest::newRow("push topic") << "push.url" << "https://ntfy.example/alerts" << true << "https://ntfy.example/alerts";
        QTest::newRow("push log-on masked") << "push.url" << "http://me:s3cret@10.0.0.2:8080/t" << true << "http://me:***@10.0.0.2:8080/t";
        QTest::newRow("push url encoded") << "push.url" << "https://ntfy.example/caf\u00e9 bar" << true << "https://ntfy.example/caf%C3%A9%20bar";
        QTest::newRow("push url ftp") << "push.url" << "ftp://ntfy.example/alerts" << false << "";
        QTest::newRow("push url file") << "push.url" << "file:///etc/passwd" << false << "";
        QTest::newRow("push url bare host") << "push.url" << "ntfy.example" << false << "";
        QTest::newRow("push token masked") << "push.token" << "tk_AbC" << true << "***";
        QTest::newRow("push timeout 0") << "push.timeout" << "0" << false << "";
        QTest::newRow("text in Windows-1252") << "pager.id" << "\u20ac Z\u00fcrich" << true << "\u20ac Z\u00fcrich";
        QTest::newRow("text outside Windows-1252") << "connection.entry" << "\u6f22\u5b57" << false << "";
        // clang-format on
    }
    void values()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        const OptionDef* d = OptionRegistry::find(name);
        QVERIFY(d);
        Options o;
        setBuiltInModemProfiles(o.modem);
        const QString before = d->get(o);
        const QString why = OptionRegistry::assign(*d, o, value);
        if (accepted) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QCOMPARE(OptionRegistry::display(*d, o), shown);
        } else {
            QVERIFY(why.startsWith(name + QStringLiteral(": ")));
            QCOMPARE(d->get(o), before);
        }
    }

    void everyOptionHasAFilePosition()
    {
        // Every option set to a value of its own survives a save and a read, so no two
        // options share a position and none is left out of the file.
        const Options fresh = [] {
            Options o;
            setBuiltInModemProfiles(o.modem);
            return o;
        }();
        Options changed = fresh;
        int salt = 0;
        for (const OptionDef& d : OptionRegistry::all()) {
            if (d.inStore()) {
                continue;
            }
            const QString v = otherValue(d, fresh, salt++);
            const QString why = OptionRegistry::assign(d, changed, v);
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QVERIFY2(d.get(changed) != d.get(fresh), qPrintable(d.name));
        }
        PortfolioTable table;
        Options back;
        PortfolioFile::decode(PortfolioFile::encode(table, changed), table, back);
        for (const OptionDef& d : OptionRegistry::all()) {
            if (!d.inStore()) {
                QVERIFY2(d.get(back) == d.get(changed), qPrintable(d.name + ": " + d.get(back)));
            }
        }
    }

    void documentationNamesEveryOption()
    {
        const QString root = qEnvironmentVariable("KESTROVA_SOURCE_DIR");
        if (root.isEmpty()) {
            QSKIP("KESTROVA_SOURCE_DIR is not set for this run");
        }
        const QString doc =
            QString::fromUtf8(kestrova::testing::readFile(root + QStringLiteral("/docs/portfolio-file.md")));
        QVERIFY(!doc.isEmpty());
        for (const OptionDef& d : OptionRegistry::all()) {
            const QString name = d.name.contains(QLatin1String("quotes.logon."))
                                     ? QStringLiteral("quotes.logon.N.") + d.name.section(u'.', 3)
                                     : d.name;
            QVERIFY2(doc.contains(u'`' + name + u'`'), qPrintable(name));
        }
    }

    void builtInProfiles()
    {
        ModemOptions m;
        m.lastIndex = 0;
        m.profiles[1].name = QStringLiteral("from a file");
        setBuiltInModemProfiles(m);
        QCOMPARE(m.lastIndex, qint16(2));
        QCOMPARE(m.profiles[0].name, QStringLiteral("Stored Profile"));
        QCOMPARE(m.profiles[1].init, QStringLiteral("AT&F"));
        QCOMPARE(m.profiles[2].pagerInit, QStringLiteral("AT&F E0 V1 &D2 &C1 &Q0"));
        m.lastIndex = 5;
        setBuiltInModemProfiles(m);
        QCOMPARE(m.lastIndex, qint16(5));
    }

    void formChecksInOrder_data()
    {
        QTest::addColumn<QStringList>("entered"); // name=value pairs over a good form
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("option"); // the field to correct
        // clang-format off
        QTest::newRow("good form") << QStringList{} << "" << "";
        QTest::newRow("everything wrong: the pager ID first")
            << QStringList{"pager.id=12-34", "pager.max_length=0", "smtp.recipient=", "proxy.host="}
            << "Please enter Pager ID without dashes"
            << "pager.id";
        QTest::newRow("then the page length") << QStringList{"pager.max_length=0", "smtp.recipient=", "proxy.host="}
                                              << "You must enter a non-zero maximum page length."
                                              << "pager.max_length";
        QTest::newRow("the e-mail page length")
            << QStringList{"smtp.max_length=0", "smtp.recipient=x"} << "You must enter a non-zero maximum page length."
            << "smtp.max_length";
        QTest::newRow("then the recipient")
            << QStringList{"smtp.recipient=pager", "proxy.host="} << "You must enter a valid recipient email address"
            << "smtp.recipient";
        QTest::newRow("then the proxy") << QStringList{"proxy.host="}
                                        << "You must enter either a host name or host address for the proxy server."
                                        << "proxy.host";
        QTest::newRow("proxy address alone is enough") << QStringList{"proxy.host=", "proxy.address=10.1.1.1"} << "" << "";
        QTest::newRow("then the SMTP server")
            << QStringList{"smtp.host=", "smtp.address="}
            << "You must enter either a host name or host address for the SMTP server."
            << "smtp.host";
        QTest::newRow("e-mail fields unchecked with e-mail paging off")
            << QStringList{"smtp.enabled=false", "smtp.max_length=0", "smtp.recipient=", "smtp.host="} << ""
            << "";
        QTest::newRow("proxy unchecked when not used") << QStringList{"proxy.enabled=false", "proxy.host="} << "" << "";
        // clang-format on
    }
    void formChecksInOrder()
    {
        QFETCH(QStringList, entered);
        QFETCH(QString, message);
        QFETCH(QString, option);
        QHash<QString, QString> form{{"pager.id", "12345"},         {"pager.max_length", "80"},
                                     {"smtp.enabled", "true"},      {"smtp.max_length", "160"},
                                     {"smtp.recipient", "p@x.org"}, {"smtp.host", "mail.x.org"},
                                     {"proxy.enabled", "true"},     {"proxy.host", "proxy.x.org"}};
        for (const QString& pair : entered) {
            form[pair.section(u'=', 0, 0)] = pair.section(u'=', 1);
        }
        const auto failure = firstFailedOptionCheck([&form](const QString& name) { return form.value(name); });
        QCOMPARE(failure ? failure->message : QString(), message);
        QCOMPARE(failure ? failure->option : QString(), option);
    }

    // What every face saves goes through one check of the setup as it would be: the
    // whole-form rules first, then each entered value's own rule, then the schedule's.
    void changesCheckedAsAWhole_data()
    {
        QTest::addColumn<QStringList>("setup");   // name=value already stored
        QTest::addColumn<QStringList>("entered"); // name=value, in the order typed
        QTest::addColumn<bool>("ownChecksOnly");
        QTest::addColumn<QString>("refusal"); // as the command line shows it; empty: accepted
        QTest::addColumn<QString>("after");   // name=value in the result when accepted
        const bool own = true;
        // clang-format off
        QTest::newRow("zero page length") << QStringList{} << QStringList{"pager.max_length=0"} << !own << "pager.max_length: You must enter a non-zero maximum page length." << "";
        QTest::newRow("page length not a number") << QStringList{} << QStringList{"pager.max_length=lots"} << !own << "pager.max_length: You must enter a non-zero maximum page length." << "";
        QTest::newRow("negative page length") << QStringList{} << QStringList{"pager.max_length=-5"} << !own << "pager.max_length: must be between 1 and 32767" << "";
        QTest::newRow("dashes in the pager ID") << QStringList{} << QStringList{"pager.id=555-1234"} << !own << "pager.id: Please enter Pager ID without dashes" << "";
        QTest::newRow("e-mail paging without a recipient") << QStringList{} << QStringList{"smtp.enabled=on"} << !own << "smtp.recipient: You must enter a valid recipient email address" << "";
        QTest::newRow("e-mail paging with what it needs") << QStringList{} << QStringList{"smtp.enabled=on", "smtp.recipient=p@x.org", "smtp.host=mail.x.org"} << !own << "" << "smtp.enabled=true";
        QTest::newRow("proxy without a host") << QStringList{} << QStringList{"proxy.enabled=yes", "proxy.port=8080"} << !own << "proxy.host: You must enter either a host name or host address for the proxy server." << "";
        QTest::newRow("proxy with an address") << QStringList{} << QStringList{"proxy.enabled=yes", "proxy.address=10.0.0.8"} << !own << "" << "proxy.address=10.0.0.8";
        QTest::newRow("own rule after the form") << QStringList{} << QStringList{"smtp.port=70000"} << !own << "smtp.port: must be between 1 and 65535" << "";
        QTest::newRow("form rule before own rule") << QStringList{} << QStringList{"smtp.port=70000", "pager.id=1-2"} << !own << "pager.id: Please enter Pager ID without dashes" << "";
        QTest::newRow("the last text typed counts") << QStringList{} << QStringList{"pager.max_length=0", "pager.max_length=90"} << !own << "" << "pager.max_length=90";
        QTest::newRow("a stored fault is named") << QStringList{"pager.id=12-34"} << QStringList{"news.max_stories=3"} << !own << "pager.id: Please enter Pager ID without dashes" << "";
        QTest::newRow("and can be corrected") << QStringList{"pager.id=12-34"} << QStringList{"pager.id=1234"} << !own << "" << "pager.id=1234";
        QTest::newRow("preferences alone") << QStringList{"pager.id=12-34"} << QStringList{"prefs.mail_size=64"} << !own << "" << "";
        QTest::newRow("own checks only") << QStringList{"pager.id=12-34"} << QStringList{"pager.retries=5"} << own << "" << "pager.retries=5";
        QTest::newRow("own checks still run") << QStringList{} << QStringList{"pager.retries=500"} << own << "pager.retries: must be between 1 and 99" << "";
        QTest::newRow("schedule moved as one") << QStringList{} << QStringList{"schedule.start_time=5:00 pm", "schedule.stop_time=6:00 pm"} << !own << "" << "schedule.start_time=5:00 pm";
        QTest::newRow("start after the stop") << QStringList{} << QStringList{"schedule.start_time=5:00 pm"} << !own << "schedule.start_time: Start time must be less than Stop time." << "";
        QTest::newRow("close time as typed") << QStringList{} << QStringList{"schedule.close_time=4 pm"} << !own << "schedule.close_time: Invalid Time:4 pm" << "";
        QTest::newRow("interval cut to minutes") << QStringList{} << QStringList{"schedule.interval=7.9"} << !own << "" << "schedule.interval=7";
        QTest::newRow("unknown option") << QStringList{} << QStringList{"pager.colour=red"} << !own << "pager.colour: unknown option" << "";
        // clang-format on
    }
    void changesCheckedAsAWhole()
    {
        QFETCH(QStringList, setup);
        QFETCH(QStringList, entered);
        QFETCH(bool, ownChecksOnly);
        QFETCH(QString, refusal);
        QFETCH(QString, after);
        Options base;
        for (const QString& pair : setup) {
            QVERIFY(OptionRegistry::assign(*OptionRegistry::find(pair.section(u'=', 0, 0)), base, pair.section(u'=', 1))
                        .isEmpty());
        }
        QList<OptionText> texts;
        for (const QString& pair : entered) {
            texts.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
        }
        const Options before = base;
        const OptionCheck c = checkOptions(base, texts, ownChecksOnly ? CheckScope::OwnChecks : CheckScope::Everything);
        QCOMPARE(c.ok() ? QString() : c.failure->withOptionName(), refusal);
        QCOMPARE(PortfolioFile::encode({}, base), PortfolioFile::encode({}, before)); // base is left alone
        if (!after.isEmpty()) {
            QCOMPARE(OptionRegistry::find(after.section(u'=', 0, 0))->get(c.options), after.section(u'=', 1));
        }
        if (!c.ok()) {
            QVERIFY(c.storeTexts.isEmpty());
        }
    }

    void failureNamesTheField()
    {
        const OptionCheck own = checkOptions({}, {{QStringLiteral("smtp.port"), QStringLiteral("x")}});
        QCOMPARE(own.failure->namedAs(QStringLiteral("SMTP Port")),
                 QStringLiteral("SMTP Port: expects a whole number, not \"x\""));
        const OptionCheck form = checkOptions({}, {{QStringLiteral("pager.max_length"), QStringLiteral("0")}});
        QCOMPARE(form.failure->namedAs(QStringLiteral("Max Page Length")),
                 QStringLiteral("You must enter a non-zero maximum page length."));
        const OptionCheck pref = checkOptions({}, {{QStringLiteral("prefs.check_updates"), QStringLiteral("yes")},
                                                   {QStringLiteral("prefs.mail_size"), QStringLiteral("64")}});
        QCOMPARE(pref.storeTexts, (QHash<QString, QString>{{"CheckUpdates", "True"}, {"MailSize", "64"}}));
        const OptionCheck shortInterval =
            checkOptions({}, {{QStringLiteral("schedule.interval"), QStringLiteral("3")}});
        QVERIFY(shortInterval.ok());
        QVERIFY(shortInterval.shortInterval);
    }
};

QTEST_GUILESS_MAIN(TestOptionRegistry)
#include "test_optionregistry.moc"
