// Unix socket addresses for paths of any length: a path too long for
// sockaddr_un is reached through its folder's descriptor under
// /proc/self/fd.
#pragma once

#include <filesystem>

namespace kelc::detail {

// A listening SOCK_SEQPACKET socket at path (non-blocking, close-on-exec,
// mode kSocketMode); a leftover socket file there is replaced. -1 with errno
// on failure. Its server checks each peer (peer_is_trusted).
int listen_seqpacket(const std::filesystem::path& path);
// A non-blocking SOCK_SEQPACKET connection; -1 with errno on failure
// (ECONNREFUSED / ENOENT: nobody serves the path; EAGAIN: its backlog is full).
int connect_seqpacket_nonblocking(const std::filesystem::path& path);

}  // namespace kelc::detail
