// The calls on the standard streams that input, output and messages
// share: waiting for a descriptor that a parent left non-blocking, and
// writing all of a text.
#pragma once

#include <cstddef>

namespace program {

// Waits until fd is ready: a parent, or a terminal or pipe shared with
// others, may have left it non-blocking. False, with errno set, where poll
// fails (as it does without room for its one descriptor, under
// RLIMIT_NOFILE 0): the caller reports it, as it would a failed read or
// write, rather than try again at once for ever.
bool await_ready(int fd, short events);

// Whether the last call failed for want of data or room.
bool would_block();

// Writes n bytes from p, at most `most` a write. A datagram socket
// (SOCK_DGRAM, SOCK_SEQPACKET) takes each write as one record and refuses
// one larger than its send buffer with EMSGSIZE; the text has no record
// boundaries to keep, so the write is halved until the socket takes it, and
// most keeps that size for the writes after it. A write that takes
// nothing would be tried again for ever: it fails as a full device does.
bool write_all(int fd, const char *p, std::size_t n, std::size_t &most);

// A message on standard error, written once: no size to keep.
bool write_all(int fd, const char *p, std::size_t n);

}  // namespace program
