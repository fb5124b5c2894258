/*
 * Starts and watches the helper processes and threads the update tests rely on. ServerProcess
 * spawns a server with its stdout on a pipe, learns its port either from a "PORT n" line or by
 * probing a given port, and kills and reaps it on Stop or destruction. RunAndWait runs a command
 * with its output discarded; it is used for openssl and mkdir. TestPublisher puts the shared test
 * PKI leaf certificate into a data folder and points the update data folder there for its
 * lifetime, and SignedUpdateList signs list text with that same leaf. TestLoop is a task queue
 * that worker threads post to and the test thread empties in RunUntil or Drain.
 */
#include "UpdateTestServers.h"

#include "TestPki.h"
#include "update/uUpdateTrust.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// Handed to posix_spawn so each child gets the test process's current environment.
extern char** environ;

namespace velnor::test {

namespace {

// The pointers refer into argv's strings, so the result is valid only while argv lives; the
// trailing null pointer ends the list as exec expects.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Probes the loopback port with a blocking connect; true only when something accepts the
// connection.
bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv, bool announcesPort, int port)
    : port_(port) {
  // The child's stdout goes into the pipe so its "PORT n" line can be read; stderr is discarded,
  // and the read end is closed in the child.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args = ArgvOf(argv);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a full path, as Python() supplies.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that read returns 0 once the child exits or closes stdout,
  // instead of blocking.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  pid_ = pid;
  // A single 20-second deadline covers both ways of waiting.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  if (announcesPort) {
    std::string line;
    // Reads in 200 ms poll slices until a newline arrives, so the deadline is checked even while
    // the child stays silent.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buffer[128];
      ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    // Only a line starting with "PORT " sets the port; otherwise port_ keeps the constructor's
    // value and the probe below decides.
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
  } else {
    // A server that does not announce its port is probed every 50 ms.
    while (!CanConnect(port_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(pipeFds[0]);
  // A constructor that throws gets no destructor run, so the child is stopped here before the
  // exception leaves.
  if (port_ <= 0 || !CanConnect(port_)) {
    Stop();
    throw std::runtime_error("server did not start: " + argv[0]);
  }
}

ServerProcess::~ServerProcess() {
  Stop();
}

// Sends SIGTERM and waits for the child to be reaped; clearing pid_ makes a later call, for
// example from the destructor, do nothing.
void ServerProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

// Servers are only ever addressed on loopback.
std::string ServerProcess::Address(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_);
}

std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "/usr/local/bin/python3";
}

std::string ServersScript() {
  return std::string(VELNOR_SOURCE_DIR) + "/tests/update/update_servers.py";
}

std::unique_ptr<ServerProcess> StartPythonServer(const std::string& kind,
                                                 const std::vector<std::string>& args) {
  std::vector<std::string> argv = {Python(), ServersScript(), kind};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ServerProcess>(argv, true);
}

// posix_spawnp searches PATH. Returns the exit code, or -1 when the spawn fails or the child does
// not exit normally.
int RunAndWait(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = ArgvOf(argv);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeTestCertificate(const std::string& certFile, const std::string& keyFile) {
  int rc = RunAndWait({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                       keyFile, "-out", certFile, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1"});
  if (rc != 0) throw std::runtime_error("openssl req failed");
}

std::string SignedUpdateList(const std::string& xml) {
  testpki::TTestPki& pki = testpki::TTestPki::Get();
  // Signs with the same leaf whose certificate TestPublisher installs.
  return pki.Sign(xml, pki.leaf);
}

TestPublisher::TestPublisher(const std::string& dir) : dir_(dir) {
  RunAndWait({"mkdir", "-p", dir_});
  // The certificate is written before the folder is set, so it is already there when the update
  // code is pointed at the folder.
  WriteFile(dir_ + "/update-publisher.pem", testpki::TTestPki::Get().leaf.CertPem());
  SetUpdateDataFolder(dir_);
}

TestPublisher::~TestPublisher() {
  // Resets the data folder so later tests do not pick up this folder's certificate.
  SetUpdateDataFolder("");
}

void TestPublisher::SetPackaged(const std::string& format) {
  WriteFile(dir_ + "/packaged", format + "\n");
}

// ---------------------------------------------------------------------------------------

void TestLoop::Post(std::function<void()> task) {
  {
    // Pushes under the lock and notifies after releasing it; RunUntil wakes for each new task.
    std::lock_guard<std::mutex> lock(lock_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

// Blocks the caller until the loop thread has run the task. The flag and condition variable live
// on the caller's stack, which is sound only because the caller waits; it must not be called from
// the thread running RunUntil, which would then wait on itself.
void TestLoop::Invoke(std::function<void()> task) {
  std::mutex doneLock;
  std::condition_variable doneChanged;
  bool done = false;
  Post([&] {
    task();
    std::lock_guard<std::mutex> lock(doneLock);
    done = true;
    doneChanged.notify_all();
  });
  std::unique_lock<std::mutex> lock(doneLock);
  doneChanged.wait(lock, [&] { return done; });
}

bool TestLoop::RunUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
  // The condition is checked before each task, so a state change is noticed only after some task
  // runs or right at the start.
  while (!condition()) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(lock_);
      // Returns false when no task arrives before the deadline; for a timeout of 0.5 the deadline
      // is 500 ms away.
      if (!changed_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so a task may itself Post without deadlocking.
    task();
  }
  return true;
}

void TestLoop::Drain(double graceSeconds) {
  // The condition never holds, so every task posted during graceSeconds is run and the call
  // returns at the deadline.
  RunUntil([] { return false; }, graceSeconds);
}

}  // namespace velnor::test
