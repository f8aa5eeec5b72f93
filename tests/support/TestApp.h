#pragma once

#include <functional>

// A QCoreApplication for tests that need event loops, made once on first use, with no
// application-wide network proxy.
void ensureTestApp();

// Serves the calling thread's events until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
