#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qo::test {

// A request as the test broker read it, decoded by its own reader (not the program's).
struct BrokerRequest {
    enum Kind { Hello, Execute, UnloadAll, Unknown };
    Kind kind = Unknown;
    std::string Greeting;
    std::string ProgID;
    std::string MethodName;
    bool Option = false;
    // Each argument as "<type byte>:<value>": "b:1", "h:-5", "i:4", "l:9000000000", "s:text".
    std::vector<std::string> Arguments;
    // The whole payload, for tests of the exact bytes.
    std::string Payload;
};

struct BrokerReply {
    enum Action { Ok, Error, CloseConnection, Silent, OversizeFrame };
    Action action = Ok;
    std::string text;
};

// A broker peer on a thread of its own, listening on the user's broker socket
// ($XDG_RUNTIME_DIR/orvanta/qoca-broker.sock; the folder is made 0700). It greets every hello (unless SetGreeting says
// otherwise) and hands the other requests to the handler. With listenUnprivileged, the socket is bound here and
// listened on by a child that dropped to nobody, so a client's SO_PEERCRED names nobody.
class TestBroker {
public:
    using Handler = std::function<BrokerReply(const BrokerRequest&)>;

    explicit TestBroker(Handler handler, bool listenUnprivileged = false);
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    static std::string SocketPath();

    // How the broker answers a hello from now on: Ok greets, Silent lets the greeting time out.
    void SetGreeting(BrokerReply::Action action);

    std::vector<BrokerRequest> Requests() const;
    // The execute requests as "<MethodName>(<first argument's value>)".
    std::vector<std::string> Journal() const;
    int Connections() const;
    // Waits (on the thread's notifications, at most a generous while) until this many connections have ended.
    bool WaitForClosedConnections(int count);

private:
    void Serve();
    bool ServeConnection(int fd);

    Handler handler_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<BrokerRequest> requests_;
    BrokerReply::Action greeting_ = BrokerReply::Ok;
    int connections_ = 0;
    int closedConnections_ = 0;
    std::thread thread_;
};

// A remote-desktop session as the program meets it, for the life of the object: SSH_CONNECTION set, the
// terminal-server bridge's module step run and the settings asking the broker before they read the
// terminal-server mode; the program's broker (SharedBroker) times out after kShort instead of 5 seconds, so that
// a silent broker does not hold the suite.
class RemoteSessionEnvironment {
public:
    static constexpr std::chrono::milliseconds kShort{300};

    RemoteSessionEnvironment();
    ~RemoteSessionEnvironment();
    RemoteSessionEnvironment(const RemoteSessionEnvironment&) = delete;
    RemoteSessionEnvironment& operator=(const RemoteSessionEnvironment&) = delete;
};

} // namespace qo::test
