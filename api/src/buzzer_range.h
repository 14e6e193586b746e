// The buzzer values the older build keeps in the registry, and the ranges
// it writes them in.
#pragma once

namespace kelapi {

inline constexpr const char* kBuzzerFreqValue = "BuzzerFreq";
inline constexpr const char* kBuzzerDurationValue = "BuzzerDuration";
inline constexpr int kMinBuzzerFreq = 37;
inline constexpr int kMaxBuzzerFreq = 32767;
inline constexpr int kMinBuzzerDuration = 5;
inline constexpr int kMaxBuzzerDuration = 1000;

}  // namespace kelapi
