#pragma once

// A hook for tests: the idle timeout without waiting its real ten seconds.
namespace URLLoading {

// Replaces each request's idle timeout when > 0; 0 turns the replacement off.
void setIdleTimeoutForTesting(double seconds);

} // namespace URLLoading
