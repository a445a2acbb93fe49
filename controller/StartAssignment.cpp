/*
 * Matches robots to start slots through a square matrix of straight-line pixel distances, solved
 * for the least sum. The solver adds one row at a time, searches for a free column and moves
 * earlier matches to make room. Its columns are positions in `slots`, so they are translated to
 * slot numbers last.
 */
#include "StartAssignment.h"

#include <cmath>
#include <limits>

namespace {

// The assignment of least total cost for a square cost matrix (the Hungarian
// method with row and column potentials, O(n^3)): column of each row.
std::vector<unsigned int> leastCostAssignment(const std::vector<std::vector<double>>& cost) {
  const std::size_t n = cost.size();
  const double inf = std::numeric_limits<double>::infinity();
  // 1-based, with row 0 and column 0 as the method's sentinels.
  std::vector<double> rowPotential(n + 1, 0.0), colPotential(n + 1, 0.0);
  // rowOfCol 0 marks a free column; way holds the column before it on the search path.
  std::vector<std::size_t> rowOfCol(n + 1, 0), way(n + 1, 0);
  for (std::size_t row = 1; row <= n; ++row) {
    rowOfCol[0] = row;
    std::size_t col0 = 0;
    std::vector<double> minSlack(n + 1, inf);
    std::vector<bool> used(n + 1, false);
    do {
      used[col0] = true;
      const std::size_t row0 = rowOfCol[col0];
      double delta = inf;
      std::size_t col1 = 0;
      for (std::size_t col = 1; col <= n; ++col) {
        if (used[col]) continue;
        const double slack = cost[row0 - 1][col - 1] - rowPotential[row0] - colPotential[col];
        if (slack < minSlack[col]) {
          minSlack[col] = slack;
          way[col] = col0;
        }
        if (minSlack[col] < delta) {
          delta = minSlack[col];
          col1 = col;
        }
      }
      // Shifting by delta keeps matched pairs at zero slack, brings col1 to zero and lets no slack
      // turn negative.
      for (std::size_t col = 0; col <= n; ++col) {
        if (used[col]) {
          rowPotential[rowOfCol[col]] += delta;
          colPotential[col] -= delta;
        } else {
          minSlack[col] -= delta;
        }
      }
      col0 = col1;
    } while (rowOfCol[col0] != 0);
    // Back along the path, each column takes the row of the one before. With cost rows {1, 2} and
    // {1, 5}, the second row takes column 1 and the first moves to column 2: 3 in total, not 6.
    do {
      const std::size_t col1 = way[col0];
      rowOfCol[col0] = rowOfCol[col1];
      col0 = col1;
    } while (col0 != 0);
  }
  std::vector<unsigned int> colOfRow(n, 0);
  for (std::size_t col = 1; col <= n; ++col) colOfRow[rowOfCol[col] - 1] = static_cast<unsigned int>(col - 1);
  return colOfRow;
}

}  // namespace

std::vector<unsigned int> nearestStartSlots(const std::vector<PointPx>& robots, const std::vector<unsigned int>& slots,
                                            const std::vector<PointPx>& slotPoints) {
  if (robots.empty() || robots.size() != slots.size()) return {};
  std::vector<std::vector<double>> cost(robots.size(), std::vector<double>(slots.size(), 0.0));
  for (std::size_t i = 0; i < robots.size(); ++i) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
      // at() throws for a slot number outside slotPoints.
      const PointPx& p = slotPoints.at(slots[k]);
      cost[i][k] = std::hypot(p.x - robots[i].x, p.y - robots[i].y);
    }
  }
  const std::vector<unsigned int> column = leastCostAssignment(cost);
  std::vector<unsigned int> slotOf(robots.size(), 0);
  for (std::size_t i = 0; i < robots.size(); ++i) slotOf[i] = slots[column[i]];
  return slotOf;
}
