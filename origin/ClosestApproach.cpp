// Closest approach of two trajectories (Drop::segmentDistanceSquared and
// Drop::trajectoryIntersection). All arithmetic is in single precision.
#include "ClosestApproach.h"

#include "Drop.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace {

// The closest points of two lines (see closestLinePoints), inline for the
// search: c1 on line 1 (p1 + s d1), c2 on line 2 (p2 + t d2). Parallel lines
// or a zero direction give points that are not finite.
inline void closestPointsOfLines(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2,
                                 const osg::Vec3f& d2, osg::Vec3f& c1, osg::Vec3f& c2)
{
    const osg::Vec3f w = p1 - p2;
    const float a = d1 * d1;
    const float b = d1 * d2;
    const float c = d2 * d2;
    const float d = d1 * w;
    const float e = d2 * w;
    const float den = a * c - b * b;
    const float s = (b * e - c * d) / den;
    const float t = (a * e - b * d) / den;
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

} // namespace

void closestLinePoints(const osg::Vec3f& p1, const osg::Vec3f& d1, const osg::Vec3f& p2, const osg::Vec3f& d2,
                       osg::Vec3f& c1, osg::Vec3f& c2)
{
    closestPointsOfLines(p1, d1, p2, d2, c1, c2);
}

namespace approach {

int walkStartSegment(const osg::Vec3Array& points, float reach)
{
    float travelled = 0.0f;
    for (size_t k = 1; k < points.size(); ++k) {
        travelled += (points[k] - points[k - 1]).length();
        if (travelled > reach) return static_cast<int>(k) - 1;
    }
    return 0;
}

int lookUpStartSegment(const std::vector<float>& cumulativeLengths, size_t firstNotANumber, float reach)
{
    // The sums never fall before the first that is not a number, so the first
    // one above the reach is found by bisection.
    const auto end = cumulativeLengths.begin() + static_cast<std::ptrdiff_t>(firstNotANumber);
    const auto above = std::upper_bound(cumulativeLengths.begin(), end, reach);
    if (above == end) return 0;
    return static_cast<int>(above - cumulativeLengths.begin());
}

} // namespace approach

namespace {

// The lines through one segment of each trajectory, as one cell of the search
// sees them.
struct TrajectoryView {
    const osg::Vec3f* points = nullptr;
    int segmentCount = 0; // points - 1; valid segment indices are 0 to segmentCount - 1

    TrajectoryView() = default;
    explicit TrajectoryView(const osg::Vec3Array& array)
        : points(array.empty() ? nullptr : &array.front()), segmentCount(static_cast<int>(array.size()) - 1)
    {
    }
    bool hasSegment(int index) const { return index >= 0 && index < segmentCount; }
};

// Squared distance (m²) of the lines through segment i of `a` and segment j of
// `b`; approach::kNoResult when either index names no segment.
inline float cellDistanceSquared(const TrajectoryView& a, const TrajectoryView& b, int i, int j)
{
    if (!a.hasSegment(i) || !b.hasSegment(j)) return approach::kNoResult;
    const osg::Vec3f& a0 = a.points[i];
    const osg::Vec3f& b0 = b.points[j];
    osg::Vec3f c1;
    osg::Vec3f c2;
    closestPointsOfLines(a0, a.points[i + 1] - a0, b0, b.points[j + 1] - b0, c1, c2);
    return (c1 - c2).length2();
}

// The cells of the neighbourhood in the order they are compared: the centre,
// then (i+1, j), (i+1, j+1), (i, j+1), (i-1, j), (i-1, j-1), (i, j-1).
constexpr int kNeighbourCount = 7;
constexpr int kStepI[kNeighbourCount] = {0, 1, 1, 0, -1, -1, 0};
constexpr int kStepJ[kNeighbourCount] = {0, 0, 1, 1, 0, -1, -1};

// The neighbour with offset (di, dj) from the centre; -1 when there is none.
constexpr int neighbourAt(int di, int dj)
{
    for (int n = 0; n < kNeighbourCount; ++n)
        if (kStepI[n] == di && kStepJ[n] == dj) return n;
    return -1;
}

// After a move to neighbour m, the old neighbour that is now neighbour n
// (whose value is known), or -1 for one of the three new cells.
struct CarriedNeighbours {
    int from[kNeighbourCount][kNeighbourCount] = {};
    constexpr CarriedNeighbours()
    {
        for (int m = 0; m < kNeighbourCount; ++m)
            for (int n = 0; n < kNeighbourCount; ++n) from[m][n] = neighbourAt(kStepI[m] + kStepI[n], kStepJ[m] + kStepJ[n]);
    }
};
constexpr CarriedNeighbours kCarried;
static_assert(kCarried.from[1][0] == 1 && kCarried.from[1][4] == 0 && kCarried.from[2][5] == 0,
              "a move keeps the old centre as a neighbour");

// The neighbour with the smallest value below approach::kNoResult, the
// earlier one on ties; -1 when none is below it. Values that are not numbers
// are never selected. Written without branches: which neighbour wins is what
// the processor cannot predict.
inline int selectNeighbour(const float (&values)[kNeighbourCount])
{
    float minimum = approach::kNoResult;
    int selected = -1;
    for (int n = 0; n < kNeighbourCount; ++n) {
        const bool lower = values[n] < minimum;
        minimum = lower ? values[n] : minimum;
        selected = lower ? n : selected;
    }
    return selected;
}

// What a move to neighbour m keeps and what it must evaluate: for every new
// neighbour n the old neighbour that it was (0 for the three new cells, whose
// values are then overwritten), and the three new cells.
struct MoveTable {
    int keep[kNeighbourCount][kNeighbourCount] = {};
    int fresh[kNeighbourCount][3] = {};
    constexpr MoveTable()
    {
        for (int m = 0; m < kNeighbourCount; ++m) {
            int freshCount = 0;
            for (int n = 0; n < kNeighbourCount; ++n) {
                const int carried = kCarried.from[m][n];
                keep[m][n] = carried >= 0 ? carried : 0;
                if (carried < 0 && freshCount < 3) fresh[m][freshCount++] = n;
            }
        }
    }
};
constexpr MoveTable kMoves;
static_assert(kMoves.fresh[1][0] == 1 && kMoves.fresh[1][1] == 2 && kMoves.fresh[1][2] == 6,
              "a move to (i+1, j) brings (i+2, j), (i+2, j+1) and (i+1, j-1)");

// Moves the centre (i, j) to its neighbour `selected` (1 to 6) and brings
// `values` to the new neighbourhood: four cells carried over, three
// evaluated. Table-driven, without a branch on the direction of the move.
inline void moveCentre(int selected, int& i, int& j, float (&values)[kNeighbourCount], const TrajectoryView& a,
                       const TrajectoryView& b)
{
    assert(selected > 0 && selected < kNeighbourCount && "the centre moves to one of its six neighbours");
    i += kStepI[selected];
    j += kStepJ[selected];
    float next[kNeighbourCount];
    for (int n = 0; n < kNeighbourCount; ++n) next[n] = values[kMoves.keep[selected][n]];
    for (int k = 0; k < 3; ++k) {
        const int n = kMoves.fresh[selected][k];
        next[n] = cellDistanceSquared(a, b, i + kStepI[n], j + kStepJ[n]);
    }
    std::copy(next, next + kNeighbourCount, values);
}

// One closest-approach descent, advanced a step at a time so that several
// independent descents can run side by side: each waits mostly on the
// latency of its own few cells, which the others' arithmetic fills.
class Descent {
public:
    enum class State { Running, Found, Failed };

    // Starts at the segments that the seed selects (its reach from a's stain
    // looked up in both trajectories' running path sums). Failed at once when
    // either trajectory has fewer than two points.
    void start(const Drop& a, const Drop& b, const osg::Vec3f& seed)
    {
        if (a.points->size() < 2 || b.points->size() < 2) {
            state_ = State::Failed;
            return;
        }
        a_ = TrajectoryView(*a.points);
        b_ = TrajectoryView(*b.points);
        const float reach = (seed - (*a.points)[0]).length();
        i_ = approach::lookUpStartSegment(a.cumulativeLengths, a.firstNonFiniteLength, reach);
        j_ = approach::lookUpStartSegment(b.cumulativeLengths, b.firstNonFiniteLength, reach);
        for (int n = 0; n < kNeighbourCount; ++n) values_[n] = cellDistanceSquared(a_, b_, i_ + kStepI[n], j_ + kStepJ[n]);
        state_ = State::Running;
    }

    // Selects in the neighbourhood and moves there: Found when the centre
    // stays, Failed when no cell is below the no-result value (only possible
    // at the start cell). Each move lowers the centre's value strictly, so
    // the descent ends.
    State step()
    {
        if (state_ != State::Running) return state_;
        const int selected = selectNeighbour(values_);
        if (selected < 0) return state_ = State::Failed;
        if (selected == 0) return state_ = State::Found;
        moveCentre(selected, i_, j_, values_, a_, b_);
        return state_;
    }

    // After Found: the distance (m) at the centre; `point` becomes the
    // midpoint of the closest approach there.
    float finish(osg::Vec3f& point) const
    {
        assert(state_ == State::Found && "only a finished descent has a closest approach");
        const osg::Vec3f& a0 = a_.points[i_];
        const osg::Vec3f& b0 = b_.points[j_];
        osg::Vec3f c1;
        osg::Vec3f c2;
        closestPointsOfLines(a0, a_.points[i_ + 1] - a0, b0, b_.points[j_ + 1] - b0, c1, c2);
        point = (c1 + c2) * 0.5f;
        return std::sqrt(values_[0]);
    }

    State state() const { return state_; }

private:
    TrajectoryView a_;
    TrajectoryView b_;
    int i_ = 0;
    int j_ = 0;
    float values_[kNeighbourCount] = {};
    State state_ = State::Failed;
};

// Descents in flight at once in approach::searchPairs: enough to hide the
// latency of one descent step, few enough for their state to stay in registers
// and the first cache level.
constexpr int kLanes = 4;

// Writes the outcome of a finished descent into its search.
void conclude(const Descent& descent, approach::PairSearch& search)
{
    search.result = descent.state() == Descent::State::Found ? descent.finish(search.point) : -1.0f;
}

} // namespace

namespace approach {

void searchPairs(PairSearch* searches, size_t count)
{
    Descent lanes[kLanes];
    PairSearch* laneSearch[kLanes] = {};
    size_t next = 0;
    // Starts the next search that does not fail at once in `lane`; false when
    // no search is left.
    auto launch = [&](int lane) {
        while (next < count) {
            PairSearch& search = searches[next++];
            lanes[lane].start(*search.first, *search.second, search.point);
            if (lanes[lane].state() == Descent::State::Running) {
                laneSearch[lane] = &search;
                return true;
            }
            conclude(lanes[lane], search);
        }
        return false;
    };

    int active = 0;
    while (active < kLanes && launch(active)) ++active;
    while (active > 0) {
        for (int lane = 0; lane < active; ++lane) {
            if (lanes[lane].step() == Descent::State::Running) continue;
            conclude(lanes[lane], *laneSearch[lane]);
            if (launch(lane)) continue;
            // No search left for this lane: the last active lane takes its place.
            --active;
            lanes[lane] = lanes[active];
            laneSearch[lane] = laneSearch[active];
            --lane;
        }
    }
}

} // namespace approach

float Drop::segmentDistanceSquared(const Drop& other, int i, int j) const
{
    return cellDistanceSquared(TrajectoryView(*points), TrajectoryView(*other.points), i, j);
}

float Drop::trajectoryIntersection(const Drop& other, osg::Vec3f& point) const
{
    approach::PairSearch search{this, &other, point, -1.0f};
    approach::searchPairs(&search, 1);
    if (search.result >= 0.0f) point = search.point;
    return search.result;
}
