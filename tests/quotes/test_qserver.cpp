#include "TestHost.h"
#include "TestUtil.h"

#include "core/Quote.h"
#include "quotes/BuiltInServers.h"
#include "quotes/CurlFetcher.h"
#include "quotes/QServers.h"
#include "quotes/Qserver.h"
#include "support/Clock.h"
#include "support/Format.h"
#include "support/VbError.h"

#include <QTest>

using namespace kestrova;
using quotes::Qserver;
using Field = quotes::Qserver::Field;

namespace {

// The definition that matches tests/data/quotes/cells.html.
Qserver cellsServer(const QString& name = QStringLiteral("PCQuote"))
{
    Qserver s;
    s.setServerName(name);
    const std::pair<Field, std::pair<const char*, int>> keys[] = {{Field::Name, {"Company", 2}},
                                                                  {Field::Last, {"Last", 3}},
                                                                  {Field::Change, {"Change", 2}},
                                                                  {Field::PercentChg, {"Pct", 2}},
                                                                  {Field::Volume, {"Volume:", 0}},
                                                                  {Field::Bid, {"Bid", 2}},
                                                                  {Field::Ask, {"Ask", 2}},
                                                                  {Field::Open, {"Open", 2}},
                                                                  {Field::Previous, {"Prev", 2}},
                                                                  {Field::DayHigh, {"Day High", 2}},
                                                                  {Field::DayLow, {"Day Low", 2}},
                                                                  {Field::YearHigh, {"52w High", 2}},
                                                                  {Field::YearLow, {"52w Low", -1}},
                                                                  {Field::EPS, {"EPS", 2}},
                                                                  {Field::PE, {"P/E", 2}},
                                                                  {Field::Update, {"Updated", 2}},
                                                                  {Field::Interest, {"Open Int", -1}},
                                                                  {Field::Range, {"", -1}}};
    for (const auto& [f, ko] : keys) {
        s.setKey(f, QString::fromLatin1(ko.first));
        s.setOffset(f, qint16(ko.second));
    }
    return s;
}

// Every text field a scrape writes, in one list so a mismatch shows all of them at once.
QStringList fieldsOf(const core::Quote& q)
{
    return {q.name(),      q.last(),          q.change(),  q.percentChg(), q.volume(),   q.bid(),     q.ask(),
            q.openPrice(), q.previousClose(), q.dayHigh(), q.dayLow(),     q.yearHigh(), q.yearLow(), q.eps(),
            q.pe(),        q.openInterest(),  q.update()};
}

QString fixture(const char* name)
{
    return QString::fromUtf8(testing::readFile(testing::dataPath(QStringLiteral("quotes/") + QLatin1String(name))));
}

// A page as a server sending UTF-8 gives it.
quotes::PageBody utf8(const QString& text)
{
    return {text.toUtf8(), quotes::PageCharset::Utf8};
}

} // namespace

class TestQserver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // "invalid call" as the value: the lookup raises error 5 instead of answering.
    void findKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("value");

        // clang-format off
        QTest::newRow("-1 is n/a") << "Last:" << -1 << "Last: 12.5 up" << "n/a";
        QTest::newRow("-1 with empty key") << "" << -1 << "" << "n/a";
        QTest::newRow("word") << "Last:" << 0 << "Last: 12.5 up" << "12.5";
        QTest::newRow("word after blank run") << "Last:" << 0 << "Last:   12.5 up" << "12.5";
        QTest::newRow("word at page end") << "Last:" << 0 << "Last: 12.5" << "???";
        QTest::newRow("word, page ends in blanks") << "Last:" << 0 << "Last:   " << "???";
        QTest::newRow("word, no blank after key") << "Last:" << 0 << "xLast:12.5" << "???";
        QTest::newRow("blank inside the key") << "Open Interest:" << 0 << "Open Interest: 300 x" << "Interest:";
        QTest::newRow("word takes first occurrence") << "Bid" << 0 << "Bid 1 Bid 2 " << "1";
        QTest::newRow("cell 1") << "Price" << 1 << "Price\t12.5\tup" << "12.5";
        QTest::newRow("cell 2 at end drops a char") << "Price" << 2 << "Price\t12.5\tup" << "p";
        QTest::newRow("cell, empty cell") << "Price" << 1 << "Price\t\tup" << "";
        QTest::newRow("cell, key absent") << "Nope" << 1 << "Price\t12.5\tup" << "???";
        QTest::newRow("cell, case-sensitive key") << "price" << 1 << "Price\t12.5\tup" << "???";
        QTest::newRow("cell counts from key start") << "a\tb" << 1 << "xa\tb\tc\td" << "b";
        QTest::newRow("cell, last char of page") << "K" << 1 << "K\tv" << "";
        QTest::newRow("cell, tail after the key") << "K" << 1 << "K\tvalue" << "alue";
        QTest::newRow("word, key absent") << "Last:" << 0 << "Price 12" << "invalid call";
        QTest::newRow("word, empty page") << "Last:" << 0 << "" << "invalid call";
        QTest::newRow("cell runs out of tabs") << "K" << 3 << "K\ta\tb" << "invalid call";
        QTest::newRow("page ends in the counted tab") << "K" << 2 << "K\ta\t" << "invalid call";
        QTest::newRow("offset below -1") << "K" << -2 << "K\ta\tb\t" << "invalid call";
        // clang-format on
    }
    void findKey()
    {
        QFETCH(QString, key);
        QFETCH(int, offset);
        QFETCH(QString, page);
        QFETCH(QString, value);
        if (value != QLatin1String("invalid call")) {
            QCOMPARE(Qserver::FindKey(key, qint16(offset), page), value);
            return;
        }
        try {
            Qserver::FindKey(key, qint16(offset), page);
            QFAIL("no error raised");
        } catch (const support::VbError& e) {
            QCOMPARE(e.number(), int(support::VbError::InvalidCall));
        }
    }

    void keyPositions_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("keys");

        // clang-format off
        QTest::newRow("past the first block of eight") << "0123456789Last:x Bid:y" << QStringList{"Last:", "Bid:"};
        QTest::newRow("a key across two blocks") << "abcdefLast:1" << QStringList{"Last:"};
        QTest::newRow("one first character, three keys") << "Bid Bidder Bids" << QStringList{"Bids", "Bid", "Bidder"};
        QTest::newRow("part of a key before the key") << "LasLast" << QStringList{"Last"};
        QTest::newRow("empty, absent, longer than the page") << "short" << QStringList{"", "missing", "a key longer than the page"};
        QTest::newRow("in the last few characters") << "xxxxxxxxxxK" << QStringList{"K", "xK"};
        QStringList letters;
        QString alphabet;
        for (char c = 'z'; c >= 'a'; --c) {
            letters << QString(QChar(c));
            alphabet += QChar(c).toUpper();
            alphabet += QChar(c);
        }
        QTest::newRow("more first characters than one vector pass compares") << alphabet.repeated(3) << letters;
        // clang-format on
    }
    void keyPositions()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, keys);
        std::vector<QStringView> views;
        QList<qsizetype> expected;
        for (const QString& k : keys) {
            views.push_back(k);
            expected << (k.isEmpty() ? 0 : page.indexOf(k));
        }
        const std::vector<qsizetype> got = Qserver::keyPositions(page, views);
        QCOMPARE(QList<qsizetype>(got.begin(), got.end()), expected);
    }

    void stampDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("when");
        const QDateTime zero(support::zeroDate(), QTime(0, 0));

        // clang-format off
        QTest::newRow("date @ time ET") << "10/27/2000 @ 4:01PM ET" << QDateTime(QDate(2000, 10, 27), QTime(16, 1));
        QTest::newRow("morning, seconds") << "1/2/2001 @ 9:05:30 am ET" << QDateTime(QDate(2001, 1, 2), QTime(9, 5, 30));
        QTest::newRow("two-digit year") << "3/4/99 @ 12:00AM ET" << QDateTime(QDate(1999, 3, 4), QTime(0, 0));
        QTest::newRow("no ET: date only") << "10/27/2000 @ 4:01PM" << QDateTime(QDate(2000, 10, 27), QTime(0, 0));
        QTest::newRow("no @: today") << "4:01PM" << QDateTime(QDate(2026, 11, 23), QTime(0, 0));
        QTest::newRow("joined parts unreadable") << "10/27/2000@4:01PM ET" << zero;
        QTest::newRow("not a date") << "??? @ later ET" << zero;
        QTest::newRow("bad month") << "13/27/2000 @ 4:01PM ET" << zero;
        QTest::newRow("time only before @") << "@ 4:01PM ET" << QDateTime(support::zeroDate(), QTime(16, 1));
        // clang-format on
    }
    void stampDate()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, when);
        QCOMPARE(Qserver::stampDate(text, QDate(2026, 11, 23)), when);
    }

    void preparePage_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("page");

        // clang-format off
        QTest::newRow("nbsp without sup") << "a&nbsp;b<td>c" << "a b\tc";
        QTest::newRow("fraction in sup and sub") << "46 <sup>1</sup>/<sub>2</sub>" << "46 1/2";
        QTest::newRow("nbsp with sup") << "x&nbsp;<sup>y</sup>" << "x y";
        QTest::newRow("upper case tags are markup") << "<SUP>1</SUP>" << "\t1\t";
        QTest::newRow("tag with a blank is markup") << "<sup >1" << "\t1";
        QTest::newRow("removal joins a closing tag") << "<<sup>/sup>z" << "z";
        QTest::newRow("nbsp does not open a tag") << "<&nbsp;td>" << "< td>";
        // The tags are found eight characters at a time: across a block's end and in the tail.
        QTest::newRow("sup across the first block's end") << "xxxxxx<sup>1</sup>" << "xxxxxx1";
        QTest::newRow("a closing sub in the last characters") << "0123456789abcdef 2</sub>" << "0123456789abcdef 2";
        QTest::newRow("su in words is no tag") << "results sum<td>2" << "results sum\t2";
        // clang-format on
    }
    void preparePage()
    {
        QFETCH(QString, body);
        QFETCH(QString, page);
        QCOMPARE(Qserver::preparePage(utf8(body)), page);
    }

    void cellsPage()
    {
        const Qserver s = cellsServer();
        core::Quote q;
        q.setDigits(3);
        QVERIFY(s.fillQuote(q, utf8(fixture("cells.html")), ctx()));
        QCOMPARE(fieldsOf(q), (QStringList{"Acme Tools & Dies <ADR> AB", "45.375", "1.250", "2.830", "1234500",
                                           "45.250", "45.500", "44.000", "44.125", "46.500", "43.875", "60.000", "n/a",
                                           "1.50", "30.25", "n/a", "10/27/2000 @ 4:01PM ET"}));
        QCOMPARE(q.updateDate(), QDateTime(QDate(2000, 10, 27), QTime(16, 1)));

        // An empty page leaves the quote as it was.
        core::Quote untouched;
        untouched.setName(QStringLiteral("before"));
        QVERIFY(!s.fillQuote(untouched, quotes::PageBody(), ctx()));
        QCOMPARE(untouched.name(), QStringLiteral("before"));
    }

    void missingKeys_data()
    {
        QTest::addColumn<int>("changeOffset");
        QTest::addColumn<int>("pctOffset");
        QTest::addColumn<int>("prevOffset");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("percent");

        // Last 12.50, previous 12.00: a computed change of 0.5 and 4.2 percent.
        // clang-format off
        QTest::newRow("absent keys give ???") << 2 << 2 << 2 << "0.00" << "0.00";
        QTest::newRow("change and percent computed") << -1 << -1 << 2 << "0.50" << "4.20";
        QTest::newRow("no previous close: change and percent n/a") << -1 << -1 << -1 << "n/a" << "n/a";
        QTest::newRow("empty previous close: n/a, not 0") << -1 << -1 << 5 << "n/a" << "n/a";
        // clang-format on
    }
    void missingKeys()
    {
        QFETCH(int, changeOffset);
        QFETCH(int, pctOffset);
        QFETCH(int, prevOffset);
        QFETCH(QString, change);
        QFETCH(QString, percent);

        Qserver s = cellsServer();
        s.setLastOffset(2);
        s.setVolumeOffset(-1);
        s.setChangeOffset(qint16(changeOffset));
        s.setPercentChgOffset(qint16(pctOffset));
        s.setPreviousOffset(qint16(prevOffset));
        core::Quote q;
        q.setDigits(2);
        QVERIFY(s.fillQuote(q, utf8(fixture("missing.html")), ctx()));
        QCOMPARE(q.name(), QStringLiteral("???"));
        QCOMPARE(q.last(), QStringLiteral("12.50"));
        QCOMPARE(q.change(), change);
        QCOMPARE(q.percentChg(), percent);
        QCOMPARE(q.update(), QStringLiteral("???"));
        // A stamp without "@" is taken as today's date.
        QCOMPARE(q.updateDate(), QDateTime(m_clock.today(), QTime(0, 0)));
    }

    void signRepair_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("change");

        // clang-format off
        QTest::newRow("8: 9.50 vs 10.00 is no drop as text") << 8 << "9.50" << "10.00" << "1%" << "0.75";
        QTest::newRow("8: 10.25 vs 11.00 is a drop") << 8 << "10.25" << "11.00" << "1%" << "-0.75";
        QTest::newRow("8: 11.00 vs 10.25") << 8 << "11.00" << "10.25" << "-1%" << "0.75";
        QTest::newRow("5: negative percent") << 5 << "9" << "10" << "-1.5%" << "-0.75";
        QTest::newRow("5: positive percent") << 5 << "11" << "10" << "1.5%" << "0.75";
        QTest::newRow("9: negative percent") << 9 << "11" << "10" << "-0.2%" << "-0.75";
        QTest::newRow("other servers untouched") << 3 << "9" << "10" << "-1.5%" << "0.75";
        // clang-format on
    }
    void signRepair()
    {
        QFETCH(int, server);
        QFETCH(QString, last);
        QFETCH(QString, open);
        QFETCH(QString, percent);
        QFETCH(QString, change);

        Qserver s;
        s.setServerName(m_builtIn.at(server).name);
        for (int f = 0; f < Qserver::kFieldCount; ++f)
            s.setOffset(Field(f), -1);
        s.setLastKey(QStringLiteral("Last"));
        s.setLastOffset(2);
        s.setOpenKey(QStringLiteral("Open"));
        s.setOpenOffset(2);
        s.setChangeKey(QStringLiteral("Change"));
        s.setChangeOffset(2);
        s.setPercentChgKey(QStringLiteral("Pct"));
        s.setPercentChgOffset(2);
        QString page = fixture("signless.html");
        page.replace(QStringLiteral("LASTVALUE"), last)
            .replace(QStringLiteral("OPENVALUE"), open)
            .replace(QStringLiteral("PCTVALUE"), percent);
        core::Quote q;
        q.setDigits(2);
        QVERIFY(s.fillQuote(q, utf8(page), ctx()));
        QCOMPARE(q.change(), change);
    }

    void labelledPage()
    {
        Qserver s;
        s.setServerName(m_builtIn.at(quotes::BuiltInServers::kLabelledPage).name);
        core::Quote q;
        q.setDigits(3);
        q.setSecurityType(1);
        QVERIFY(s.fillQuote(q, utf8(fixture("labelled.html")), ctx()));
        QCOMPARE(fieldsOf(q),
                 (QStringList{"ACME JAN 45 CALL", "3.250", "-1.250", "n/a", "1200", "3.125", "3.375", "3.000", "n/a",
                              "3.500", "2.875", "n/a", "n/a", "2.25", "18.00", "4,500", "10/27/2000 @ 4:01PM ET"}));
        QVERIFY(!q.updateDate().isValid()); // this layout leaves the date alone

        // A stock's volume ends at "High:", which on this page swallows the option fields.
        core::Quote stock;
        stock.setDigits(3);
        QVERIFY(s.fillQuote(stock, utf8(fixture("labelled.html")), ctx()));
        QCOMPARE(stock.volume(), QStringLiteral("0"));
    }

    void requestUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("logged");

        // clang-format off
        QTest::newRow("no log-on") << "http://quotes.example/q?s=" << "" << "pw"
            << "http://quotes.example/q?s=ACME" << "http://quotes.example/q?s=ACME";
        QTest::newRow("log-on") << "https://rt.example:8443/cgi/q.dll?t=" << "ann" << "s3cr:t@x"
            << "HTTP://ann:s3cr%3At%40x@rt.example:8443/cgi/q.dll?t=ACME" << "HTTP://ann:***@rt.example:8443/cgi/q.dll?t=ACME";
        QTest::newRow("query right after host") << "http://h.example?q=" << "u" << "pw9"
            << "HTTP://u:pw9@h.example/?q=ACME" << "HTTP://u:***@h.example/?q=ACME";
        // clang-format on
    }
    void requestUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, request);
        QFETCH(QString, logged);
        Qserver s;
        s.setUrl(url);
        s.setTicker(QStringLiteral("ACME"));
        s.setUsername(user);
        s.setPassword(password);
        const QString got = s.requestUrl(m_fetcher);
        QCOMPARE(got, request);
        const QString redacted = quotes::CurlFetcher::redactUrl(got);
        QCOMPARE(redacted, logged);
        if (!password.isEmpty() && !user.isEmpty())
            QVERIFY(!redacted.contains(password));
    }

    void collection()
    {
        quotes::QServers col;
        for (const char* n : {"Yahoo", "CBOE", "PCQuote"}) {
            auto s = std::make_shared<Qserver>();
            s->setServerName(QString::fromLatin1(n));
            col.Add(s, s->serverName());
        }
        struct Names : quotes::NameList
        {
            QStringList items{QStringLiteral("stale")};
            void clear() override { items.clear(); }
            void addItem(const QString& t) override { items << t; }
        } names;
        col.FillServerNameList(names);
        QCOMPARE(names.items, (QStringList{"Yahoo", "CBOE", "PCQuote"}));
        QCOMPARE(col.Item(QStringLiteral("cboe"))->serverName(), QStringLiteral("CBOE"));
        QCOMPARE(col.Item(3)->serverName(), QStringLiteral("PCQuote"));
        auto repl = std::make_shared<Qserver>();
        repl->setServerName(QStringLiteral("Quote.com"));
        col.UpdateItem(2, repl);
        QCOMPARE(col.Item(2)->serverName(), QStringLiteral("Quote.com"));
        col.Remove(QStringLiteral("yahoo"));
        QCOMPARE(col.Count(), 2);
        QVERIFY_THROWS_EXCEPTION(support::VbError, col.Add(repl, QStringLiteral("PCQUOTE")));
        QVERIFY_THROWS_EXCEPTION(support::VbError, col.Item(5));
    }

private:
    support::MockClock m_clock;
    testing::TestHost m_host{&m_clock};
    quotes::CurlFetcher m_fetcher{m_host};
    quotes::BuiltInServers m_builtIn;
    quotes::ScrapeContext ctx() { return {m_fetcher, m_builtIn, m_clock, m_host}; }
};

QTEST_GUILESS_MAIN(TestQserver)
#include "test_qserver.moc"
