// The phone page's server over real HTTP on the loopback address: what it serves under its token,
// what it refuses, and how searching and ordering behave with hostile input, a busy phone and a full
// queue.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QUrlQuery>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "web/phone_fixture.h"

using testsupport::HttpAnswer;

namespace {

QStringList titles_of(const HttpAnswer& answer) {
    QStringList titles;
    for (const auto& song : answer.json()[QStringLiteral("songs")].toArray())
        titles << song.toObject()[QStringLiteral("name")].toString();
    return titles;
}

class PhoneServerTest : public testsupport::PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        const int16_t lin = add_singer(QStringLiteral("林雨晴"), 0);
        const int16_t band = add_singer(QStringLiteral("五月天"), 2);
        add_song(QStringLiteral("104001"), 1, QStringLiteral("月光小路"), lin,
                 QStringLiteral("/media/ktv/secret/104001.mpg"));
        add_song(QStringLiteral("105001"), 1, QStringLiteral("春天的約定"), lin,
                 QStringLiteral("D:\\KTV\\105001.mpg"));
        add_song(QStringLiteral("104002"), 1, QStringLiteral("月夜小雨"), band,
                 QStringLiteral("/media/ktv/secret/104002.mpg"));
        add_song(QStringLiteral("203001"), 2, QStringLiteral("倔強"), band,
                 QStringLiteral("/media/ktv/secret/203001.mpg"));
    }
};

TEST_F(PhoneServerTest, ServesThePageItsFilesAndItsCallsUnderTheToken) {
    const HttpAnswer page = get(QString());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.content_type.startsWith("text/html")) << page.content_type.constData();
    EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("手機點歌")));
    EXPECT_TRUE(page.body.contains("app.js") && page.body.contains("style.css"));

    const HttpAnswer script = get(QStringLiteral("app.js"));
    EXPECT_EQ(script.status, 200);
    EXPECT_TRUE(script.content_type.startsWith("text/javascript"));
    EXPECT_FALSE(script.body.contains("innerHTML")) << "catalog text is placed as text only";
    EXPECT_EQ(get(QStringLiteral("style.css")).content_type, "text/css; charset=utf-8");
    EXPECT_EQ(get(QStringLiteral("api/queue")).status, 200);

    // The token's address without its closing slash leads to the page, whose files are relative to it.
    QString bare = server->page_url().toString();
    bare.chop(1);
    const HttpAnswer redirect = send(QUrl(bare));
    EXPECT_EQ(redirect.status, 301);
    EXPECT_EQ(QString::fromLatin1(redirect.location), server->page_url().path());

    EXPECT_EQ(get(QStringLiteral("api/nothing")).status, 404);
    EXPECT_EQ(send(at(QStringLiteral("api/order"))).status, 405) << "ordering is a POST";
    EXPECT_EQ(send(at(QStringLiteral("api/search?q=1")), "POST", "{}").status, 405);
    EXPECT_EQ(send(at(QStringLiteral("api/queue")), "DELETE").status, 405);
}

TEST_F(PhoneServerTest, EveryRequestWithoutTheRightTokenIsRefused) {
    const QString token = server->page_url().path().section(u'/', 2, 2);
    ASSERT_EQ(token.size(), 24) << "144 bits in URL-safe base64";
    for (const QChar c : token)
        EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'_') << int(c.unicode());
    web::PhoneServer other{order_queue};
    ASSERT_TRUE(other.start(QHostAddress::LocalHost, 0));
    EXPECT_NE(other.page_url().path(), server->page_url().path()) << "a fresh token for every start";

    QString near_miss = token;
    near_miss[0] = near_miss[0] == u'A' ? u'B' : u'A';
    const QStringList refused_paths = {
        QStringLiteral("/"),
        QStringLiteral("/index.html"),
        QStringLiteral("/app.js"),
        QStringLiteral("/api/queue"),
        QStringLiteral("/t/"),
        QStringLiteral("/t//api/queue"),
        QStringLiteral("/t/") + near_miss + QStringLiteral("/api/queue"),
        QStringLiteral("/t/") + token.left(23) + QStringLiteral("/api/queue"),
        QStringLiteral("/t/") + token + QStringLiteral("x/api/queue"),
        QStringLiteral("/t/") + token.toLower() + QStringLiteral("/api/queue"),
        QStringLiteral("/T/") + token + QStringLiteral("/api/queue"),
        QStringLiteral("/x/t/") + token + QStringLiteral("/api/queue"),
    };
    for (const QString& path : refused_paths) {
        QUrl url = server->page_url();
        url.setPath(path, QUrl::StrictMode);
        for (const QByteArray& method : {QByteArray("GET"), QByteArray("POST")}) {
            const HttpAnswer answer = send(url, method, R"({"num":"104001"})");
            EXPECT_EQ(answer.status, 403) << method.constData() << ' ' << url.toString().toStdString();
            EXPECT_FALSE(answer.body.contains(token.toLatin1()));
        }
    }
    EXPECT_EQ(order_queue.size(), 0) << "no refused order reached the queue";
}

TEST_F(PhoneServerTest, SearchesByTitleWordsBySingerAndBySongNumber) {
    EXPECT_EQ(titles_of(search(QStringLiteral("title"), QStringLiteral("月"))),
              (QStringList{QStringLiteral("月光小路"), QStringLiteral("月夜小雨")}));
    EXPECT_EQ(titles_of(search(QStringLiteral("title"), QStringLiteral("小 雨"))),
              QStringList{QStringLiteral("月夜小雨")})
        << "every word must occur in the title";
    EXPECT_EQ(titles_of(search(QStringLiteral("title"), QStringLiteral("路　月"))),
              QStringList{QStringLiteral("月光小路")})
        << "the full-width blank separates words too";
    EXPECT_EQ(titles_of(search(QStringLiteral("singer"), QStringLiteral("五月"))),
              (QStringList{QStringLiteral("倔強"), QStringLiteral("月夜小雨")}))
        << "a singer's songs, shortest title first";
    EXPECT_EQ(titles_of(search(QStringLiteral("number"), QStringLiteral("1040"))),
              (QStringList{QStringLiteral("月光小路"), QStringLiteral("月夜小雨")}));
    EXPECT_EQ(titles_of(search(QStringLiteral("number"), QStringLiteral("04001"))), QStringList{})
        << "a number is matched from its start";
    EXPECT_EQ(titles_of(search(QStringLiteral("title"), QStringLiteral("   "))), QStringList{});

    const QJsonObject song = search(QStringLiteral("title"), QStringLiteral("倔強"))
                                 .json()[QStringLiteral("songs")]
                                 .toArray()[0]
                                 .toObject();
    EXPECT_EQ(song[QStringLiteral("num")].toString(), QStringLiteral("203001"));
    EXPECT_EQ(song[QStringLiteral("singer")].toString(), QStringLiteral("五月天"));
    EXPECT_EQ(song.keys(),
              (QStringList{QStringLiteral("name"), QStringLiteral("num"), QStringLiteral("singer")}));
}

TEST_F(PhoneServerTest, ResultsComeFiftyAtATimeInTitleOrder) {
    for (int i = 0; i < 120; ++i)
        add_song(QStringLiteral("6%1").arg(i, 5, 10, QChar(u'0')), 6,
                 QStringLiteral("歌%1").arg(i, 3, 10, QChar(u'0')), 1);
    QStringList all;
    for (int offset = 0;; offset += 50) {
        const HttpAnswer page = search(QStringLiteral("title"), QStringLiteral("歌"), offset);
        const QStringList titles = titles_of(page);
        all << titles;
        EXPECT_EQ(page.json()[QStringLiteral("more")].toBool(), offset + 50 < 120) << offset;
        EXPECT_EQ(titles.size(), std::min(50, 120 - offset));
        if (!page.json()[QStringLiteral("more")].toBool()) break;
    }
    ASSERT_EQ(all.size(), 120);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(all[i], QStringLiteral("歌%1").arg(i, 3, 10, QChar(u'0')));
    EXPECT_EQ(titles_of(get(QStringLiteral("api/search?by=title&q=%E6%AD%8C&offset=-7"))).size(), 50);
    EXPECT_EQ(titles_of(get(QStringLiteral("api/search?by=title&q=%E6%AD%8C&offset=abc"))).size(), 50);
}

TEST_F(PhoneServerTest, OrdersGoToTheStationsQueueAndShowInTheQueueCall) {
    const HttpAnswer ordered = order(QStringLiteral("104001"));
    EXPECT_EQ(ordered.status, 201);
    EXPECT_EQ(ordered.json()[QStringLiteral("message")].toString(), QStringLiteral("成功點入"));
    EXPECT_EQ(ordered.json()[QStringLiteral("label")].toString(), QStringLiteral("月光小路--林雨晴"));
    core::queue_song(order_queue, QStringLiteral("203001"));  // the keypad orders as well
    EXPECT_EQ(order(QStringLiteral("105001")).status, 201);
    ASSERT_EQ(order_queue.size(), 3);
    EXPECT_EQ(order_queue.at(2).number, QStringLiteral("105001"));

    const QJsonObject queue = get(QStringLiteral("api/queue")).json();
    EXPECT_EQ(queue[QStringLiteral("total")].toInt(), 3);
    EXPECT_EQ(queue[QStringLiteral("songs")].toArray().toVariantList(),
              (QVariantList{QStringLiteral("月光小路--林雨晴"), QStringLiteral("倔強--五月天"),
                            QStringLiteral("春天的約定--林雨晴")}));

    order_queue.remove(0);  // the player finished a song
    EXPECT_EQ(get(QStringLiteral("api/queue")).json()[QStringLiteral("total")].toInt(), 2);

    const HttpAnswer unknown = order(QStringLiteral("999999"));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.json()[QStringLiteral("message")].toString(), QStringLiteral("沒這種歌!"));
    for (const QByteArray& body : {QByteArray("not json"), QByteArray(R"({"num":104001})"), QByteArray("{}"),
                                   QByteArray(R"({"num":""})")}) {
        EXPECT_EQ(send(at(QStringLiteral("api/order")), "POST", body).status, 400) << body.constData();
    }
    EXPECT_EQ(send(at(QStringLiteral("api/order")), "POST", QByteArray(10000, '{')).status, 413);
    EXPECT_EQ(order_queue.size(), 2);
}

TEST_F(PhoneServerTest, APhoneOrdersTenSongsAMinuteAndMoreWhenTheMinuteHasPassed) {
    // A minute of station time is six seconds here: long enough to order eleven songs in, short
    // enough to wait for.
    const double scale = platform::Clock::scale();
    platform::Clock::set_scale(0.1);
    EXPECT_EQ(order(QStringLiteral("999999")).status, 404) << "only songs that joined the queue count";
    for (int i = 0; i < web::kOrdersPerMinute; ++i)
        EXPECT_EQ(order(QStringLiteral("104001")).status, 201) << i;
    const HttpAnswer refused = order(QStringLiteral("104001"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_TRUE(
        refused.json()[QStringLiteral("message")].toString().contains(QStringLiteral("一分鐘最多點 10 首")));
    EXPECT_EQ(order_queue.size(), web::kOrdersPerMinute);
    core::queue_song(order_queue, QStringLiteral("105001"));
    EXPECT_EQ(order_queue.size(), web::kOrdersPerMinute + 1) << "the keypad is not limited";

    EXPECT_TRUE(
        testsupport::wait_until([this] { return order(QStringLiteral("104001")).status == 201; }, 20000));
    platform::Clock::set_scale(scale);
    EXPECT_EQ(order_queue.size(), web::kOrdersPerMinute + 2);
}

TEST_F(PhoneServerTest, AFullQueueAnswersWithAMessageAndStaysAsItWas) {
    fill_order_queue({QStringLiteral("203001"), QStringLiteral("倔強--五月天")});
    const HttpAnswer answer = order(QStringLiteral("104001"));
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.json()[QStringLiteral("message")].toString(),
              QStringLiteral("已點歌曲已滿 (5001 首), 請等唱完幾首再點"));
    EXPECT_EQ(order_queue.songs().back().number, QStringLiteral("203001"));
    EXPECT_EQ(get(QStringLiteral("api/queue")).json()[QStringLiteral("total")].toInt(), core::kQueueSlots);
    EXPECT_EQ(get(QStringLiteral("api/queue")).json()[QStringLiteral("songs")].toArray().size(), 200);
}

TEST_F(PhoneServerTest, HostileTextIsMatchedLiterallyAndNeverBreaksAnAnswer) {
    const int16_t oneil = add_singer(QStringLiteral("O'Neil %_"), 1);
    for (const char16_t* title :
         {u"Don't Stop", u"100%純愛", u"A_B", u"AxB", u"C\\D", u"笑😀臉", u"<b>粗</b>"})
        add_song(QStringLiteral("7") + QString::number(qHash(QString::fromUtf16(title)) % 100000), 6,
                 QString::fromUtf16(title), oneil);
    struct Case {
        const char* by;
        QString text;
        QStringList titles;
    };
    const QString long_text = QString(1000, QChar(u'愛'));
    QString mixed;
    for (int i = 0; i < 1000; ++i) mixed += QString::fromUtf16(u"'\"%_\\;😀 <>&=+#?\t")[i % 16];
    const std::vector<Case> cases = {
        {"title", QStringLiteral("'"), {QStringLiteral("Don't Stop")}},
        {"title", QStringLiteral("%"), {QStringLiteral("100%純愛")}},
        {"title", QStringLiteral("_"), {QStringLiteral("A_B")}},
        {"title", QStringLiteral("\\"), {QStringLiteral("C\\D")}},
        {"title", QStringLiteral("😀"), {QStringLiteral("笑😀臉")}},
        {"title", QStringLiteral("<b>"), {QStringLiteral("<b>粗</b>")}},
        {"title", QStringLiteral("' OR 1=1 --"), {}},
        {"title", QStringLiteral("'); DROP TABLE song; --"), {}},
        {"title", QStringLiteral("%%"), {}},
        {"title", long_text, {}},
        {"title", mixed, {}},
        {"title",
         QString(QChar(u'\0')) + QStringLiteral("A"),
         {QStringLiteral("A_B"), QStringLiteral("AxB")}},
        {"singer",
         QStringLiteral("O'Neil %_"),
         {QStringLiteral("100%純愛"), QStringLiteral("<b>粗</b>"), QStringLiteral("A_B"),
          QStringLiteral("AxB"), QStringLiteral("C\\D"), QStringLiteral("Don't Stop"),
          QStringLiteral("笑😀臉")}},
        {"singer", QStringLiteral("_N"), {}},
        {"number", QStringLiteral("%"), {}},
        {"number", QStringLiteral("'"), {}},
        {"number", long_text, {}},
        {"whatever", QStringLiteral("%"), {QStringLiteral("100%純愛")}},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = search(QString::fromLatin1(c.by), c.text);
        EXPECT_EQ(answer.status, 200) << c.by << ' ' << c.text.left(40).toStdString();
        QStringList found = titles_of(answer);
        if (QLatin1String(c.by) == u"singer") found.sort();
        EXPECT_EQ(found, c.titles) << c.by << ' ' << c.text.left(40).toStdString();
    }
    for (const QString& number : {QStringLiteral("' OR '1'='1"), long_text, mixed, QStringLiteral("%")})
        EXPECT_EQ(order(number).status, 404) << number.left(40).toStdString();
    EXPECT_EQ(order_queue.size(), 0);
    EXPECT_EQ(core::song_name_of(QStringLiteral("203001")), QStringLiteral("倔強")) << "the catalog is whole";
}

TEST_F(PhoneServerTest, NoAnswerNamesAMediaFileOrTheStationsFolder) {
    order(QStringLiteral("104001"));
    std::vector<HttpAnswer> answers = {
        get(QString()),
        get(QStringLiteral("app.js")),
        get(QStringLiteral("api/queue")),
        order(QStringLiteral("104002")),
        search(QStringLiteral("title"), QStringLiteral("月")),
        search(QStringLiteral("singer"), QStringLiteral("林")),
        search(QStringLiteral("number"), QStringLiteral("1")),
        search(QStringLiteral("title"), QStringLiteral("mpg")),
        send(QUrl(server->page_url().toString().replace(QStringLiteral("/t/"), QStringLiteral("/x/"))))};
    // A catalog that cannot be read: the phone hears that the station is busy, not the engine's words.
    QFile::remove(db_path());
    core::close_pooled_connections();
    const HttpAnswer broken = search(QStringLiteral("title"), QStringLiteral("月"));
    EXPECT_EQ(broken.status, 500);
    EXPECT_FALSE(broken.json()[QStringLiteral("message")].toString().isEmpty());
    answers.push_back(broken);
    answers.push_back(order(QStringLiteral("104001")));
    EXPECT_EQ(answers.back().status, 500);
    for (const HttpAnswer& answer : answers) {
        for (const QString& secret : {QStringLiteral("secret"), QStringLiteral(".mpg"), QStringLiteral("KTV"),
                                      dir_.path(), QStringLiteral("karaoke.mdb")}) {
            EXPECT_FALSE(QString::fromUtf8(answer.body).contains(secret, Qt::CaseInsensitive))
                << secret.toStdString() << " in " << answer.body.left(200).constData();
        }
    }
}

TEST_F(PhoneServerTest, SettingsTurnThePageOnAtTheirPortAndAddress) {
    core::Settings settings;
    EXPECT_EQ(web::start_phone_page(order_queue, settings.web), nullptr) << "no WebPort: no page";
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 free_port = probe.serverPort();
    probe.close();
    for (const char* line : {"WebPort = 0", "WebPort = 70000", "WebPort = abc", "WebPort = -5"}) {
        settings.web = {12, {}};
        core::apply_setting_line(settings, QString::fromLatin1(line));
        EXPECT_EQ(settings.web.port, 0) << line;
    }
    core::apply_setting_line(settings, QStringLiteral("WebPort = %1").arg(free_port));
    core::apply_setting_line(settings, QStringLiteral("webaddress = 127.0.0.1"));
    EXPECT_EQ(settings.web.port, free_port);
    const auto page = web::start_phone_page(order_queue, settings.web);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->page_url().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(page->page_url().port(), free_port);
    EXPECT_EQ(send(page->page_url().resolved(QUrl(QStringLiteral("api/queue")))).status, 200);
    EXPECT_EQ(web::start_phone_page(order_queue, settings.web), nullptr) << "the port is taken now";
    core::apply_setting_line(settings, QStringLiteral("WebAddress = not-an-address"));
    EXPECT_EQ(web::start_phone_page(order_queue, settings.web), nullptr);
}

}  // namespace
