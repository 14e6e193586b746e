// Replies a controller still owes this process. The command protocol tags
// nothing: a reply says neither which frame it answers nor that it is late.
// So the channel counts the frames written that the controller answers
// (every frame but the wake frame "Z") and the reply starts (0x01) read back.
// While replies are owed, whatever arrives may belong to those frames:
// - before a frame other than the one still owed is written, the owed
//   replies are let in and dropped (within kReplyLifetimeMs of the last
//   write; a controller that has not answered by then dropped the frame);
//   the same frame again needs no such wait, its answer is the same;
// - a flush counts what it discards, so replies already in are not waited
//   for again.
// A prompt controller has answered before anything is written next, so it
// sees exactly the frames it saw before, and no wait is added.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "controller_handle.h"

namespace kelapi {

inline constexpr uint64_t kReplyLifetimeMs = 1500;
inline constexpr unsigned kReplyPollMs = 10;

// Frames in `bytes` that the controller answers.
unsigned answered_frames(std::span<const char> bytes);

// Before a write: lets owed replies of another frame in and drops them.
void settle_before_write(int handle, const Controller& controller, std::span<const char> bytes);
void note_written(const Controller& controller, std::span<const char> bytes);
void note_read(const Controller& controller, std::span<const char> bytes);
// Before a flush: reads what has come, so the count knows what it drops.
void drain_before_flush(int handle, const Controller& controller);

// After an exchange's fixed wait: when nothing has come yet but a reply is
// owed, keeps waiting for it within its lifetime, until the waiting count
// stops growing. A controller that let the last such wait run out is not
// waited for again until it answers something.
void await_owed_reply(int handle);

}  // namespace kelapi
