#include "HttpPeer.h"
#include "ServicesRig.h"
#include "TestUtil.h"

#include "core/Options.h"
#include "core/PortfolioTable.h"
#include "core/Quotes.h"
#include "quotes/CurlFetcher.h"
#include "quotes/MarketSummary.h"
#include "quotes/QuoteCycle.h"
#include "quotes/ServersDat.h"
#include "sim/DemoMarket.h"
#include "sim/DemoMarketServer.h"
#include "support/CLogFile.h"
#include "support/CancelFlag.h"
#include "support/Clock.h"
#include "support/VbError.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrova;
using Field = quotes::Qserver::Field;

namespace {

constexpr int kDemo = quotes::BuiltInServers::kDemoMarket;

using FixedPageServer = testing::HttpPeer;

QByteArray httpOk(const QByteArray& body, const QByteArray& type = "text/html")
{
    return testing::httpResponse(200, body, type);
}

// Cancels the cycle when the progress reaches a given security.
class CancellingHost : public testing::TestHost
{
public:
    using TestHost::TestHost;
    void setProgress(const QString& percent, const QString& text) override
    {
        TestHost::setProgress(percent, text);
        if (cancel && text == cancelAt)
            cancel->set();
    }
    support::CancelFlag* cancel = nullptr;
    QString cancelAt;
};

struct Rig : testing::BasicServicesRig<CancellingHost>
{
    quotes::CurlFetcher fetcher{host};
    QStringList errors;
    quotes::BuiltInServers builtIn;
    quotes::ServerDefinitions defs;
    core::Options options;
    core::PortfolioTable portfolio;

    explicit Rig(const QString& base)
    {
        host.cancel = &cancel;
        fetcher.setTimeoutMs(1500);
        fetcher.setErrorCallback([this](const QString& url, const QString& msg) { errors << url + u' ' + msg; });
        defs.stock.Add(sim::demoMarketServer(base, false), QStringLiteral("Demo Market"));
        defs.option.Add(sim::demoMarketServer(base, true), QStringLiteral("Demo Market"));
        options.quotes.server = kDemo;
    }
    void add(const QString& ticker, qint16 type = 0, qint16 server = 0)
    {
        core::PortfolioRecord& r = portfolio.records[size_t(portfolio.count++)];
        r.ticker = ticker;
        r.securityType = type;
        r.server = server;
        r.digits = 2;
    }
    core::Quotes stocks;
    core::Quotes opts;

    quotes::CycleResult run(int parallel = 8, std::function<void()> news = {})
    {
        quotes::CycleContext ctx{services, fetcher, builtIn, defs, options, portfolio, std::move(news)};
        ctx.maxParallel = parallel;
        return quotes::GetQuotes(ctx, stocks, opts);
    }
};

QStringList keys(const core::Quotes& set)
{
    QStringList out;
    for (const auto& q : set)
        out << q->ticker();
    return out;
}

QStringList withoutTimes(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        out << l.section(QStringLiteral("   "), 0, 0);
    return out;
}

} // namespace

class TestQuoteCycle : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void faultsLeaveOnlyTheirSecurityOut()
    {
        sim::DemoMarketThread market(m_marketClock, 7);
        QVERIFY(market.start());
        Rig rig(market.baseUrl());
        for (const char* t : {"AAA", "ERR500", " BBB ", "EMPTY", "CCC", "HANG", "DDD", "CUT", "EEE"})
            rig.add(QString::fromLatin1(t));
        rig.add(QStringLiteral("XYZ AB"), 1, kDemo);
        rig.add(QStringLiteral("CUT"), 1, kDemo);
        const auto r = rig.run();
        QVERIFY(r.completed);
        QCOMPARE(keys(rig.stocks), (QStringList{"AAA", "BBB", "CCC", "DDD", "EEE"}));
        QCOMPARE(keys(rig.opts), QStringList{"XYZAB"});
        for (const auto& q : rig.stocks) {
            QVERIFY2(q->last().toDouble() > 0, qPrintable(q->ticker() + u' ' + q->last()));
            QVERIFY(q->name().startsWith(QStringLiteral("Demo ")));
            QVERIFY(q->volume().toLongLong() > 0);
            QVERIFY(q->updateDate().date() == m_marketClock.today());
        }
        QVERIFY(rig.opts.Item(1)->openInterest().toLongLong() > 0);
        QCOMPARE(rig.opts.Item(1)->securityType(), qint16(1));
        // 500, time-out and the cut body are transport failures; an empty 200 is not.
        QCOMPARE(rig.errors.size(), 4);
        QVERIFY(rig.errors.filter(QStringLiteral("ERR500")).size() == 1);
        QVERIFY(rig.errors.filter(QStringLiteral("HANG")).size() == 1);
        QVERIFY(rig.errors.filter(QStringLiteral("CUT")).size() == 2);
        QVERIFY(rig.activity().contains(QStringLiteral("Internet: Quotes Retrieved")));
        QCOMPARE(rig.host.progress.first(), QStringLiteral("11%|Getting Stocks - AAA"));
        QCOMPARE(rig.host.progress.last(), QStringLiteral("100%|Getting Options - CUT"));
        QCOMPARE(rig.host.progress.size(), 11);
    }

    void concurrentEqualsSequential_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::newRow("server keeping its connections") << false;
        QTest::newRow("HTTP/1.0 server closing every connection") << true;
    }
    void concurrentEqualsSequential()
    {
        QFETCH(bool, closing);
        struct Outcome
        {
            QStringList quotes, progress, status, texts;
            int maxPending = 0;
        };
        auto runOnce = [this, closing](int parallel) {
            sim::DemoMarketThread market(m_marketClock, 42, 100);
            if (!market.start())
                return Outcome{};
            market.market()->setCloseEveryConnection(closing);
            Rig rig(market.baseUrl());
            for (int i = 0; i < 10; ++i)
                rig.add(QStringLiteral("T%1").arg(i));
            rig.add(QStringLiteral("ERR500"));
            rig.add(QStringLiteral("OPT1"), 1, kDemo);
            rig.add(QStringLiteral("OPT2"), 1, kDemo);
            rig.run(parallel);
            Outcome o;
            for (const auto* set : {&rig.stocks, &rig.opts}) {
                for (const auto& q : *set)
                    o.quotes << q->ticker() + u'|' + q->last() + u'|' + q->change() + u'|' + q->percentChg() + u'|' +
                                    q->bid() + u'|' + q->volume() + u'|' + q->update();
            }
            o.progress = rig.host.progress;
            o.status = withoutTimes(rig.host.statusLines);
            o.texts = rig.host.statusTexts;
            o.maxPending = market.market()->maxPending();
            return o;
        };
        const Outcome seq = runOnce(1);
        const Outcome par = runOnce(8);
        QCOMPARE(seq.quotes.size(), 12);
        QCOMPARE(par.quotes, seq.quotes);
        QCOMPARE(par.progress, seq.progress);
        QCOMPARE(par.status, seq.status);
        QCOMPARE(par.texts, seq.texts);
        QCOMPARE(seq.status, (QStringList{"Getting Stock Quotes", "Getting Option Quotes"}));
        QCOMPARE(seq.maxPending, 1);
        // Side by side up to the per-host limit, whatever the server does with its connections.
        QCOMPARE(par.maxPending, quotes::CurlFetcher::kDefaultHostConnections);
    }

    void cancelStopsAfterSecurityInHand()
    {
        sim::DemoMarketThread market(m_marketClock, 3, 30);
        QVERIFY(market.start());
        Rig rig(market.baseUrl());
        for (const char* t : {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"})
            rig.add(QString::fromLatin1(t));
        rig.add(QStringLiteral("OPT"), 1, kDemo);
        rig.host.cancelAt = QStringLiteral("Getting Stocks - BBB");
        const auto r = rig.run();
        QVERIFY(!r.completed);
        QCOMPARE(keys(rig.stocks), (QStringList{"AAA", "BBB"}));
        QCOMPARE(rig.opts.Count(), 0);
        QCOMPARE(rig.host.progress.size(), 2);
        QVERIFY(!rig.activity().contains(QStringLiteral("Internet: Quotes Retrieved")));
        QVERIFY(!rig.activity().contains(QStringLiteral("Getting Option Quotes")));
    }

    void newsFailureAndMissingDefinition()
    {
        sim::DemoMarketThread market(m_marketClock, 5);
        QVERIFY(market.start());
        Rig rig(market.baseUrl());
        rig.options.news.retrieve = true;
        rig.add(QStringLiteral("AAA"));
        rig.add(QStringLiteral("ZZZ"), 0, 3); // "DBC Online": no definition loaded
        rig.add(QStringLiteral("BBB"));
        bool newsRan = false;
        const auto r = rig.run(8, [&] {
            newsRan = true;
            throw support::VbError(53, QStringLiteral("news file gone"));
        });
        QVERIFY(newsRan);
        QVERIFY(r.completed);
        QCOMPARE(keys(rig.stocks), (QStringList{"AAA", "BBB"}));
        const QString log = rig.activity();
        QVERIFY(log.contains(QStringLiteral("RetrieveNews: Error 53: news file gone")));
        QVERIFY(log.indexOf(QStringLiteral("RetrieveNews")) < log.indexOf(QStringLiteral("Getting Stock Quotes")));
        QCOMPARE(withoutTimes(rig.host.statusLines).filter(QStringLiteral("GetQuotes:: ZZZ: ")).size(), 1);
        QCOMPARE(rig.host.progress.size(), 3);

        // Switched off, the hook is not called at all.
        newsRan = false;
        rig.options.news.retrieve = false;
        rig.run(8, [&] { newsRan = true; });
        QVERIFY(!newsRan);
    }

    // Between updates the table lists the portfolio in fetch order, priced or not, then
    // what the last update priced for entries since removed.
    void tableRowsFollowThePortfolio_data()
    {
        QTest::addColumn<QStringList>("priced"); // stocks, then options after a "|"
        QTest::addColumn<QStringList>("rows");   // ticker, "$" when priced
        QTest::newRow("nothing priced yet") << QStringList{} << QStringList{"IBM", "msft", "XYZAB"};
        QTest::newRow("priced in any case, option by its key")
            << QStringList{"MSFT", "|", "XYZAB"} << QStringList{"IBM", "MSFT$", "XYZAB$"};
        QTest::newRow("a removed entry's quote last")
            << QStringList{"AAPL", "IBM"} << QStringList{"IBM$", "msft", "XYZAB", "AAPL$"};
    }
    void tableRowsFollowThePortfolio()
    {
        QFETCH(QStringList, priced);
        QFETCH(QStringList, rows);
        core::PortfolioTable portfolio;
        const std::pair<const char*, qint16> entries[] = {{"XYZ AB", 1}, {"IBM", 0}, {" msft ", 0}};
        for (const auto& [ticker, type] : entries) {
            portfolio.records[size_t(portfolio.count)].ticker = QString::fromLatin1(ticker);
            portfolio.records[size_t(portfolio.count++)].securityType = type;
        }
        core::Quotes stocks;
        core::Quotes options;
        bool option = false;
        for (const QString& t : priced) {
            if (t == QLatin1String("|")) {
                option = true;
                continue;
            }
            auto q = std::make_shared<core::Quote>();
            q->setTicker(t);
            q->setLast(QStringLiteral("10"));
            (option ? options : stocks).Add(q, t);
        }
        QStringList shown;
        for (const auto& q : quotes::tableRows(portfolio, stocks, options)) {
            shown << q->ticker() + (q->last().isEmpty() ? QString() : QStringLiteral("$"));
        }
        QCOMPARE(shown, rows);
    }

    void optionTicker_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("ticker");
        QTest::newRow("most services") << "XYZ AB" << 0 << ".XYZAB";
        QTest::newRow("server 5") << "XYZ AB" << 5 << "%2bXYZAB";
        QTest::newRow("server 11") << " XYZ  AB " << 11 << "%2bXYZAB";
        QTest::newRow("server 9") << "XYZAB" << 9 << ".XYZAB";
    }
    void optionTicker()
    {
        QFETCH(QString, symbol);
        QFETCH(int, server);
        QFETCH(QString, ticker);
        QCOMPARE(quotes::optionTicker(symbol, server), ticker);
    }

    void getQuoteFetchesAndFills()
    {
        sim::DemoMarketThread market(m_marketClock, 13);
        QVERIFY(market.start());
        Rig rig(market.baseUrl());
        const quotes::ScrapeContext ctx{rig.fetcher, rig.builtIn, rig.clock, rig.host};
        auto server = rig.defs.stock.Item(1);
        server->setTicker(QStringLiteral("ACME"));
        core::Quote q;
        q.setDigits(2);
        QVERIFY(server->GetQuote(q, ctx));
        QVERIFY(q.last().toDouble() > 0);
        QCOMPARE(q.name(), QStringLiteral("Demo ACME Corp"));
        QCOMPARE(rig.host.busyCalls, (QList<bool>{true, false}));

        // An empty page: false, and the quote keeps what it had.
        server->setTicker(QStringLiteral("EMPTY"));
        const QString before = q.last();
        QVERIFY(!server->GetQuote(q, ctx));
        QCOMPARE(q.last(), before);

        // A word-mode key the page lacks is an invalid call that reaches the caller.
        server->setVolumeKey(QStringLiteral("Turnover:"));
        server->setTicker(QStringLiteral("ACME"));
        QVERIFY_THROWS_EXCEPTION(support::VbError, server->GetQuote(q, ctx));
    }

    void logonAndRedirect()
    {
        support::MockClock clock;
        testing::TestHost host(&clock);
        quotes::CurlFetcher fetcher(host);
        QStringList errors;
        fetcher.setErrorCallback([&](const QString& url, const QString& msg) { errors << url + u' ' + msg; });

        // The log-on reaches the server as Basic authentication and never an error line.
        FixedPageServer page(httpOk("caf\xe9 <b>ok</b>"));
        quotes::Qserver s;
        s.setUrl(page.url(QStringLiteral("/q?s=")));
        s.setTicker(QStringLiteral("ACME"));
        s.setUsername(QStringLiteral("ann"));
        s.setPassword(QStringLiteral("p@ss:word"));
        QCOMPARE(fetcher.get(s.requestUrl(fetcher)), QString::fromUtf8("caf\xc3\xa9 <b>ok</b>"));
        QCOMPARE(page.heads.size(), 1);
        QVERIFY(page.heads[0].startsWith("GET /q?s=ACME HTTP/1.1"));
        QVERIFY(page.heads[0].contains(
            QByteArray(QByteArray("Authorization: Basic ") + QByteArray("ann:p@ss:word").toBase64())));

        // UTF-8 when the server says so.
        FixedPageServer utf8(httpOk("caf\xc3\xa9", "text/html; charset=UTF-8"));
        QCOMPARE(fetcher.get(utf8.url(QStringLiteral("/"))), QString::fromUtf8("caf\xc3\xa9"));

        // Redirects are followed.
        FixedPageServer moved("HTTP/1.1 302 Found\r\nLocation: " + page.url(QStringLiteral("/moved")).toLatin1() +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        QVERIFY(fetcher.get(moved.url(QStringLiteral("/old"))).endsWith(QStringLiteral("<b>ok</b>")));

        // A refused connection with a log-on in the URL: empty body, password masked.
        const QString refused = QStringLiteral("HTTP://ann:p%40ss@127.0.0.1:%1/x").arg(testing::freePort());
        QVERIFY(fetcher.get(refused).isEmpty());
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith(QStringLiteral("HTTP://ann:***@127.0.0.1:")));
        QVERIFY(!errors[0].contains(QStringLiteral("p%40ss")));
    }

    void marketSummary()
    {
        sim::DemoMarketThread market(m_marketClock, 9);
        QVERIFY(market.start());
        Rig rig(market.baseUrl());
        quotes::MarketSummary summary;
        QVERIFY(quotes::GetMarketData(summary, rig.fetcher, market.baseUrl() + QStringLiteral("/index"), rig.services));
        QCOMPARE(rig.host.statusTexts.first(), QStringLiteral("Getting Market Data"));
        QVERIFY(summary.caption.startsWith(QStringLiteral("Markets at 10:0")));
        for (const QString* v : {&summary.lblDow, &summary.lblNASDAQ, &summary.lblSP500})
            QVERIFY2(v->toDouble() > 100, qPrintable(*v));
        for (const QString* v : {&summary.lblDowChg, &summary.lblNASDAQChg, &summary.lblSP500Chg}) {
            bool ok = false;
            v->toDouble(&ok);
            QVERIFY2(ok && (v->startsWith(u'+') || v->startsWith(u'-')), qPrintable(*v));
        }

        // Blanks inside figures are dropped; an empty page leaves the labels alone.
        FixedPageServer spaced(
            httpOk("<td>DOW<td>10 345.21<td>+ 12.5<td>NASDAQ<td>2 891<td>-3<td>S&P 500<td>1 382<td>0"));
        QVERIFY(quotes::GetMarketData(summary, rig.fetcher, spaced.url(QStringLiteral("/")), rig.services));
        QCOMPARE(summary.lblDow, QStringLiteral("10345.21"));
        QCOMPARE(summary.lblDowChg, QStringLiteral("+12.5"));
        QCOMPARE(summary.lblSP500, QStringLiteral("1382"));
        // The last cell of the page loses its first character (the tail rule of cell mode).
        QCOMPARE(summary.lblSP500Chg, QString());
        FixedPageServer empty(httpOk(""));
        QVERIFY(!quotes::GetMarketData(summary, rig.fetcher, empty.url(QStringLiteral("/")), rig.services));
        QCOMPARE(summary.lblDow, QStringLiteral("10345.21"));
        // A page that no longer has the index table gives nothing either.
        FixedPageServer moved(httpOk("<html><body>This page has moved</body></html>"));
        QVERIFY(!quotes::GetMarketData(summary, rig.fetcher, moved.url(QStringLiteral("/")), rig.services));
        QCOMPARE(summary.lblDow, QStringLiteral("10345.21"));
    }

    void marketPageText_data()
    {
        QTest::addColumn<bool>("dow");
        QTest::addColumn<bool>("nasdaq");
        QTest::addColumn<bool>("sp");
        QTest::addColumn<QStringList>("levels");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("text");

        const QStringList known{"10345.21", "2891.48", "1382.95"};
        // clang-format off
        QTest::newRow("all") << true << true << true << known << "12.46"
                             << "DOW 10345.21+12.5, NASD 2891.48-3.0, SP500 1382.95+0.0, ";
        QTest::newRow("nasdaq only") << false << true << false << known << "1" << "NASD 2891.48-3.0, ";
        QTest::newRow("none") << false << false << false << known << "1" << "";
        // What is not known is left out: a page is paid for by the character.
        QTest::newRow("change not a number") << true << false << false << known << "???" << "DOW 10345.21, ";
        QTest::newRow("change unknown") << true << false << false << known << "n/a" << "DOW 10345.21, ";
        QTest::newRow("nothing read yet") << true << true << true << QStringList{"", "", ""} << "" << "";
        QTest::newRow("one index known")
            << true << true << true << QStringList{"n/a", "2891.48", "???"} << "n/a" << "NASD 2891.48-3.0, ";
        // clang-format on
    }
    void marketPageText()
    {
        QFETCH(bool, dow);
        QFETCH(bool, nasdaq);
        QFETCH(bool, sp);
        QFETCH(QStringList, levels);
        QFETCH(QString, change);
        QFETCH(QString, text);
        quotes::MarketSummary m;
        m.lblDow = levels[0];
        m.lblDowChg = change;
        m.lblNASDAQ = levels[1];
        m.lblNASDAQChg = QStringLiteral("-2.96");
        m.lblSP500 = levels[2];
        m.lblSP500Chg = QStringLiteral("0");
        core::QuoteOptions o;
        o.pageDow = dow;
        o.pageNasdaq = nasdaq;
        o.pageSp500 = sp;
        QCOMPARE(quotes::MarketSummaryPageText(m, o), text);
    }

    void fastestChoice_data()
    {
        QTest::addColumn<QList<double>>("times"); // per entry; -1 no answer
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("defaultAfter");

        const QList<double> none(13, -1);
        QList<double> only0 = none;
        only0[0] = 5;
        QList<double> tie = none;
        tie[2] = 7;
        tie[4] = 7;
        tie[6] = 9;
        QList<double> untested = none;
        untested[7] = 1; // entry 7 is not in the test: its time is never asked for
        untested[3] = 40;
        QList<double> firstSlower = none;
        firstSlower[0] = 50;
        firstSlower[10] = 20;

        QTest::newRow("only entry 0 answers") << only0 << 0 << 4;
        QTest::newRow("tie keeps the earlier") << tie << 2 << 2;
        QTest::newRow("untested entries skipped") << untested << 3 << 3;
        QTest::newRow("later and faster") << firstSlower << 10 << 10;
        QTest::newRow("nobody answers") << none << -1 << 4;
    }
    void fastestChoice()
    {
        QFETCH(QList<double>, times);
        QFETCH(int, chosen);
        QFETCH(int, defaultAfter);
        Rig rig(QString{});
        QStringList probed;
        quotes::BuiltInServers builtIn;
        for (int i = 0; i < 13; ++i)
            builtIn.at(i).probeHost = QStringLiteral("host%1").arg(i);
        qint16 def = 4;
        int got = -2;
        const QString host = quotes::FastestServer(
            true, builtIn, rig.services,
            [&](const QString& h) {
                probed << h;
                return times[h.mid(4).toInt()];
            },
            def, &got);
        QCOMPARE(got, chosen);
        QCOMPARE(int(def), defaultAfter);
        QCOMPARE(host, builtIn.at(qMax(chosen, 0)).probeHost);
        QVERIFY(!probed.contains(QStringLiteral("host7")));
        QVERIFY(!probed.contains(QStringLiteral("host12")));
        QCOMPARE(rig.host.statusTexts.first(), QStringLiteral("Determining Fastest Server..."));
    }

    void responseTimeOnLoopback()
    {
        Rig rig(QString{});
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const double t = quotes::ResponseTime(QStringLiteral("127.0.0.1"), listener.serverPort(), 3000, rig.services);
        QVERIFY2(t >= 0, qPrintable(QString::number(t)));
        QCOMPARE(quotes::ResponseTime(QStringLiteral("127.0.0.1"), testing::freePort(), 3000, rig.services), -1.0);

        // Through the test itself: only the listener answers, so entry 0 wins but the default
        // stays; apply=false never changes it either.
        quotes::BuiltInServers builtIn;
        const quint16 dead = testing::freePort();
        for (int i = 0; i < 13; ++i)
            builtIn.at(i).probeHost = QStringLiteral("127.0.0.1:%1").arg(i == 0 ? listener.serverPort() : dead);
        auto probe = [&](const QString& h) {
            return quotes::ResponseTime(h.section(u':', 0, 0), quint16(h.section(u':', 1).toUInt()), 3000,
                                        rig.services);
        };
        qint16 def = 6;
        QCOMPARE(quotes::FastestServer(true, builtIn, rig.services, probe, def), builtIn.at(0).probeHost);
        QCOMPARE(def, qint16(6));
    }

private:
    support::MockClock m_marketClock;
};

QTEST_GUILESS_MAIN(TestQuoteCycle)
#include "test_quotecycle.moc"
