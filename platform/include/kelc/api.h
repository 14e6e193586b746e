// Marks the C++ entry points of libkelc-platform; everything else in the
// library is built with hidden visibility.
#pragma once

#ifndef KELC_API
#define KELC_API __attribute__((visibility("default")))
#endif
