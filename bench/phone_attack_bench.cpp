// The phone page's server under a hostile venue network, on the loopback only: what each attack costs
// the station in memory and whether a phone can still order meanwhile.
//
//   phone_attack_bench [BODY_MB]     (default 300: bytes each huge-body sender tries to send)
//
// The station (this process) serves a 100,000-song catalog with the descriptor limit a desktop session
// usually gives (soft 1,024; the server may raise it); a forked client process, plain sockets only,
// runs each attack in turn, each bounded in count and time:
//   body      three POSTs without the token announcing 2 GB, each sending up to BODY_MB
//   header    one request whose header grows to 100 MB
//   order     an order under the token announcing 100 MB of body
//   halfopen  5,000 half-sent requests from 127.0.0.1 and 1,000 from 127.0.0.2-11, then an order from
//             127.0.0.50 (its time), then how many of the half-sent ones the station has closed 11 s later
//   pipeline  eight orders in one write on one connection: the answers that come back
// Prints, per attack, what the client saw and the station's peak resident memory above its idle figure.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "support/bench_catalog.h"
#include "web/phone_server.h"

namespace {

using Clock = std::chrono::steady_clock;

long resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- the client, in the forked process: plain sockets, no Qt

int open_from(const char* source, int port, bool blocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    if (!blocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Reads what the station sends on `fd` until it closes or `ms` pass.
std::string read_answer(int fd, int ms) {
    std::string got;
    const auto start = Clock::now();
    char buffer[65536];
    while (ms_since(start) < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

int count_of(const std::string& text, const std::string& word) {
    int count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

std::string status_line(const std::string& answer) {
    const size_t end = answer.find("\r\n");
    return end == std::string::npos ? (answer.empty() ? "(nothing)" : answer.substr(0, 40))
                                    : answer.substr(0, end);
}

// Sends `head` then up to `bytes` of filler on each of `fds` until the station closes it or
// `seconds` pass; answers the bytes each one took.
std::vector<long long> flood(const std::vector<int>& fds, const std::string& head, long long bytes,
                             char filler, int seconds) {
    std::vector<long long> sent(fds.size(), 0);
    std::vector<bool> open(fds.size(), true);
    for (size_t i = 0; i < fds.size(); ++i) {
        if (::send(fds[i], head.data(), head.size(), MSG_NOSIGNAL) < 0) open[i] = false;
    }
    const std::string chunk(1 << 16, filler);
    const auto start = Clock::now();
    for (bool any = true; any && ms_since(start) < seconds * 1000.0;) {
        any = false;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!open[i] || sent[i] >= bytes) continue;
            any = true;
            const ssize_t n = ::send(fds[i], chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent[i] += n;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) open[i] = false;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                char sink[4096];
                if (::recv(fds[i], sink, sizeof sink, MSG_DONTWAIT) == 0) open[i] = false;
                pollfd p{fds[i], POLLOUT, 0};
                ::poll(&p, 1, 5);
            }
        }
    }
    return sent;
}

std::string order_request(const std::string& base, const std::string& number, const std::string& id) {
    const std::string body = "{\"num\":\"" + number + "\",\"id\":\"" + id + "\"}";
    return "POST " + base +
           "api/order HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

void phase(int pipe_fd, const char* name) {
    ::write(pipe_fd, name, std::strlen(name));
    ::write(pipe_fd, "\n", 1);
    usleep(300'000);  // the station samples the end of the previous attack
}

void client(int port, const std::string& base, const std::vector<std::string>& numbers, long long body_mb,
            int pipe_fd) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    phase(pipe_fd, "idle");
    sleep(1);

    phase(pipe_fd, "body");
    {
        std::vector<int> fds;
        for (int i = 0; i < 3; ++i) fds.push_back(open_from("127.0.0.20", port, false));
        const auto sent = flood(fds,
                                "POST /t/wrongtoken/api/order HTTP/1.1\r\nHost: x\r\n"
                                "Content-Length: 2147483648\r\n\r\n",
                                body_mb << 20, 'x', 20);
        for (size_t i = 0; i < fds.size(); ++i) {
            std::printf("body      sender %zu: %lld bytes taken, answer: %s\n", i, sent[i],
                        status_line(read_answer(fds[i], 500)).c_str());
            ::close(fds[i]);
        }
    }

    phase(pipe_fd, "header");
    {
        const int fd = open_from("127.0.0.21", port, false);
        const auto sent = flood({fd}, "GET " + base + " HTTP/1.1\r\nX-Long: ", 100LL << 20, 'a', 20);
        std::printf("header    %lld bytes taken, answer: %s\n", sent[0],
                    status_line(read_answer(fd, 500)).c_str());
        ::close(fd);
    }

    phase(pipe_fd, "order");
    {
        const int fd = open_from("127.0.0.22", port, false);
        const auto sent = flood({fd},
                                "POST " + base +
                                    "api/order HTTP/1.1\r\nHost: x\r\n"
                                    "Content-Length: 104857600\r\n\r\n",
                                100LL << 20, '{', 20);
        std::printf("order     %lld bytes taken, answer: %s\n", sent[0],
                    status_line(read_answer(fd, 500)).c_str());
        ::close(fd);
    }

    phase(pipe_fd, "halfopen");
    {
        std::vector<int> held;
        int refused = 0;
        const auto start = Clock::now();
        for (int i = 0; i < 6000 && ms_since(start) < 20000; ++i) {
            char source[32];
            std::snprintf(source, sizeof source, "127.0.0.%d", i < 5000 ? 1 : 2 + i % 10);
            const int fd = open_from(source, port, false);
            if (fd < 0) {
                ++refused;
                continue;
            }
            ::send(fd, "GET /t/", 7, MSG_NOSIGNAL);
            held.push_back(fd);
        }
        std::printf("halfopen  %zu connections made in %.0f ms (%d not made)\n", held.size(), ms_since(start),
                    refused);
        const auto ordered = Clock::now();
        const int phone = open_from("127.0.0.50", port, true);
        std::string answer;
        if (phone >= 0) {
            std::string request = order_request(base, numbers[0], "bench-halfopen-1");
            request.insert(request.find("\r\n") + 2, "Connection: close\r\n");
            ::send(phone, request.data(), request.size(), MSG_NOSIGNAL);
            answer = read_answer(phone, 5000);
            ::close(phone);
        }
        std::printf("halfopen  a phone's order meanwhile: %s in %.1f ms\n", status_line(answer).c_str(),
                    ms_since(ordered));
        sleep(11);
        int closed = 0;
        for (const int fd : held) {
            char sink[4096];
            const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ++closed;  // the station let it go
        }
        std::printf("halfopen  closed by the station 11 s later: %d of %zu\n", closed, held.size());
        for (const int fd : held) ::close(fd);
    }

    phase(pipe_fd, "pipeline");
    {
        const int fd = open_from("127.0.0.60", port, true);
        std::string requests;
        for (int i = 0; i < 8; ++i)
            requests +=
                order_request(base, numbers[static_cast<size_t>(i + 1)], "bench-pipe-" + std::to_string(i));
        ::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
        const std::string answer = read_answer(fd, 2000);
        std::printf("pipeline  8 orders sent in one write: %d answers (%d of them 201)\n",
                    count_of(answer, "HTTP/1.1 "), count_of(answer, "HTTP/1.1 201"));
        ::close(fd);
    }
    phase(pipe_fd, "end");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const long long body_mb = argc > 1 ? std::atoll(argv[1]) : 300;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(1024, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);

    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    core::set_station_folder(folder.path());
    core::init_globals();
    core::create_catalog(core::m1().db_path);
    const QStringList numbers = bench::fill_catalog(core::m1().db_path);
    core::OrderQueue queue;
    web::PhoneServer server(queue);
    if (!server.start(QHostAddress::AnyIPv4, 0)) bench::fail("the phone page cannot listen");
    getrlimit(RLIMIT_NOFILE, &files);
    std::printf("descriptor limit of the station: soft %llu, hard %llu\n",
                static_cast<unsigned long long>(files.rlim_cur),
                static_cast<unsigned long long>(files.rlim_max));
    const std::string base = server.page_url().path().toStdString();
    std::vector<std::string> order_numbers;
    for (const QString& number : numbers.mid(0, 16)) order_numbers.push_back(number.toStdString());

    int phases[2];
    if (::pipe(phases) != 0) bench::fail("no pipe");
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        ::close(phases[0]);
        client(server.port(), base, order_numbers, body_mb, phases[1]);
        _exit(0);
    }
    ::close(phases[1]);

    long idle = 0;
    long peak = 0;
    std::string current;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, resident_kb()); });
    sampler.start(20);
    QSocketNotifier notifier(phases[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(phases[0], buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        for (const QByteArray& name : QByteArray(buffer, static_cast<int>(n)).split('\n')) {
            if (name.isEmpty()) continue;
            if (current == "idle") idle = peak;
            if (!current.empty() && current != "idle")
                std::printf("%-9s station peak memory: %+.1f MB above idle (%.1f MB)\n", current.c_str(),
                            (peak - idle) / 1024.0, idle / 1024.0);
            std::fflush(stdout);
            current = name.toStdString();
            peak = resident_kb();
            if (current == "end") app.quit();
        }
    });
    app.exec();
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("queue after the attacks: %d songs\n", queue.size());
    return 0;
}
