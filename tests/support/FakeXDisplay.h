// FakeXDisplay.h: X display numbers for tests of a program's start on a
// display: one checked to be free (no server answers there), and one held
// by a stand-in server that answers every connection with a refusal, as a
// display of another user or one whose cookie is missing does.
#ifndef GV_TESTS_SUPPORT_FAKEXDISPLAY_H
#define GV_TESTS_SUPPORT_FAKEXDISPLAY_H

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

// ":N" for the first N from `first` on where no local X server listens:
// neither the socket file /tmp/.X11-unix/XN nor its abstract twin is there
// (the abstract one is bound and let go to check). "" when none up to 999.
std::string FreeXDisplay(int first = 77);

// Listens on the abstract socket of a free display and refuses each
// connection with the server's words, read from the client's setup request
// on; the words reach the client as an X server sends them.
class CRefusingXServer {
public:
  explicit CRefusingXServer(
      std::string words =
          "Authorization required, but no authorization protocol specified\n");
  ~CRefusingXServer();
  CRefusingXServer(const CRefusingXServer &) = delete;
  CRefusingXServer &operator=(const CRefusingXServer &) = delete;

  // ":N"; "" when no display could be held.
  const std::string &Display() const { return m_display; }
  // Connections refused so far.
  int Refused() const { return m_refused.load(); }

private:
  void Serve();

  std::string m_words;
  std::string m_display;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  std::atomic<int> m_refused{0};
  std::thread m_thread;
};

} // namespace testsupport

#endif
