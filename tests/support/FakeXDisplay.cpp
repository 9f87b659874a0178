// FakeXDisplay.cpp: free display numbers and the refusing stand-in server.
#include "tests/support/FakeXDisplay.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Binds a listening socket to the abstract address of display N; -1 when
// another holds it.
int BindAbstract(int number) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  // The abstract namespace: a leading NUL, no file.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The listener of the first free display from `first` on, its number in
// *number; -1 when none is free.
int HoldFreeDisplay(int first, int *number) {
  for (int n = first; n < 1000; ++n) {
    std::error_code error;
    if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n),
                                error) ||
        std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock",
                                error))
      continue;
    const int fd = BindAbstract(n);
    if (fd >= 0) {
      *number = n;
      return fd;
    }
  }
  return -1;
}

bool ReadAll(int fd, void *data, std::size_t size) {
  auto *bytes = static_cast<std::uint8_t *>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint16_t Word(const std::uint8_t *bytes, bool littleEndian) {
  return littleEndian ? static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8)
                      : static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::size_t Padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

} // namespace

std::string FreeXDisplay(int first) {
  int number = 0;
  const int fd = HoldFreeDisplay(first, &number);
  if (fd < 0)
    return "";
  ::close(fd);
  return ":" + std::to_string(number);
}

CRefusingXServer::CRefusingXServer(std::string words)
    : m_words(std::move(words)) {
  int number = 0;
  m_listener = HoldFreeDisplay(77, &number);
  if (m_listener < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
    return;
  m_display = ":" + std::to_string(number);
  m_thread = std::thread([this] { Serve(); });
}

CRefusingXServer::~CRefusingXServer() {
  if (m_thread.joinable()) {
    const char stop = 0;
    if (::write(m_wake[1], &stop, 1) < 0) {
    }
    m_thread.join();
  }
  for (int fd : {m_listener, m_wake[0], m_wake[1]})
    if (fd >= 0)
      ::close(fd);
}

void CRefusingXServer::Serve() {
  while (true) {
    pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (waits[1].revents != 0)
      return;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    // The setup request: byte order, protocol version, the lengths of the
    // authorization's name and data, each padded to four bytes.
    std::uint8_t head[12] = {};
    if (ReadAll(client, head, sizeof head)) {
      const bool little = head[0] == 'l';
      std::vector<std::uint8_t> rest(Padded(Word(head + 6, little)) +
                                     Padded(Word(head + 8, little)));
      if (rest.empty() || ReadAll(client, rest.data(), rest.size())) {
        // Failed: the words' length, the protocol version 11.0 and the
        // length of what follows in four-byte units.
        const std::size_t padded = Padded(m_words.size());
        const auto units = static_cast<std::uint16_t>(padded / 4);
        std::vector<std::uint8_t> reply = {
            0, static_cast<std::uint8_t>(m_words.size()), 0, 0, 0, 0, 0, 0};
        const auto put = [&](std::size_t at, std::uint16_t value) {
          reply[at] = static_cast<std::uint8_t>(little ? value : value >> 8);
          reply[at + 1] =
              static_cast<std::uint8_t>(little ? value >> 8 : value);
        };
        put(2, 11);
        put(6, units);
        reply.insert(reply.end(), m_words.begin(), m_words.end());
        reply.resize(8 + padded, 0);
        // Counted before the reply goes out: the client may read it and
        // its test look at the count before this thread runs again.
        ++m_refused;
        if (::write(client, reply.data(), reply.size()) !=
            static_cast<ssize_t>(reply.size()))
          --m_refused;
      }
    }
    ::close(client);
  }
}

} // namespace testsupport
