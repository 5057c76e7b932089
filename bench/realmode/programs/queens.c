/* Compute-heavy C: the solutions of the N queens problem for N from 4 to 10, counted
   by backtracking five times over. Prints the total of one round (1224). */
#include <stdio.h>

static int cols[16], up[32], down[32];
static int n;
static int found;

static void place(row) int row;
{
  int c;
  if (row == n) {
    ++found;
    return;
  }
  for (c = 0; c < n; ++c)
    if (!cols[c] && !up[row + c] && !down[row - c + n]) {
      cols[c] = up[row + c] = down[row - c + n] = 1;
      place(row + 1);
      cols[c] = up[row + c] = down[row - c + n] = 0;
    }
}

int main()
{
  int round, total = 0;
  for (round = 0; round < 5; ++round) {
    total = 0;
    for (n = 4; n <= 10; ++n) {
      found = 0;
      place(0);
      total += found;
    }
  }
  printf("%d\n", total);
  return 0;
}
