#include "blocked.h"

#include <algorithm>
#include <cstring>

void blocked_clear(BlockedSet& b) { std::memset(b.bits, 0, sizeof b.bits); }

void blocked_clear_to(BlockedSet& b, int n) {
  std::memset(b.bits, 0, (static_cast<size_t>(n) / 64 + 1) * sizeof b.bits[0]);
}

// Trial division up to the square root: each small divisor i comes with its
// cofactor n / i, and the cofactors of increasing i decrease, so the small
// ones in order followed by the cofactors in reverse are all divisors in
// increasing order. That is O(sqrt n) where testing every k < n is O(n).
int middle_divisors(int n, int limit, int* out) {
  int small[kMaxDivisors];
  int large[kMaxDivisors];
  int ns = 0;
  int nl = 0;
  for (int i = 1; i * i <= n; i++) {
    if (n % i != 0) continue;
    small[ns++] = i;
    if (i * i != n) large[nl++] = n / i;
  }
  int count = 0;
  for (int j = 0; j < ns && count < limit; j++)
    if (small[j] >= 3 && small[j] < n) out[count++] = small[j];
  for (int j = nl - 1; j >= 0 && count < limit; j--)
    if (large[j] >= 3 && large[j] < n) out[count++] = large[j];
  return count;
}

// The same pairs of divisors as middle_divisors, only counted.
int middle_divisor_count(int n, int limit) {
  int count = 0;
  for (int i = 1; i * i <= n && count < limit; i++) {
    if (n % i != 0) continue;
    count += i >= 3;  // and below n, as i * i <= n
    const int j = n / i;
    count += j != i && j >= 3 && j < n;
  }
  return std::min(count, limit);
}
