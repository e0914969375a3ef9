// The map's path searches: A* between two squares, the flood of findEveryPath and the auto-walk's
// search on the thread pool.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <queue>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "app/thread_pool.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"
#include "core/exception.h"

namespace {

// What a search knows of a square.
struct SquareState
{
    // Unknown until a tile or a minimap record vouches for the square; refusal rules treat unknown
    // squares apart.
    bool known{false};
    bool notWalkable{false};
    bool notPathable{false};
    bool hasCreature{false};
    // Ground speed: the cost of entering the square, with 100 as the default.
    uint16_t speed{100};
};

// The total a new node starts with, so its first reached path always counts as an improvement.
constexpr float UntouchedTotal = 10000000.0f;
// Minimap bit that only a loaded minimap file sets: squares the auto-walk must avoid.
constexpr uint8_t MinimapTileBlockedForSearch = 8;
// The asynchronous search's bounds: nodes it may take, and unknown squares in a row it may cross.
constexpr int AsyncSearchBudget = 50000;
// Nodes whose run of unseen squares reaches this are not relaxed, so a path never crosses more
// unknown squares in a row than this.
constexpr uint32_t MaxUnseenInARow = 51;

// Takes every direction from NorthEast on as diagonal, relying on the enum listing the four
// diagonals after the four straight ones.
bool isDiagonalStep(Vtr::Direction direction) { return direction >= Vtr::NorthEast; }

// (value, node index) with the smallest value on top.
using OpenEntry = std::pair<float, size_t>;
using OpenList = std::priority_queue<OpenEntry, std::vector<OpenEntry>, std::greater<>>;

// Visits the eight squares around the position, columns left to right, on the same floor; squares
// with a negative x or y are left out.
template<typename Visit>
void forEachNeighbour(const Position& position, Visit&& visit)
{
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const int x = position.x + dx;
            const int y = position.y + dy;
            if (x < 0 || y < 0)
                continue;
            visit(Position(x, y, position.z));
        }
    }
}

// The direction of a step to a neighbouring square, without the angle getDirectionFromPos computes.
Vtr::Direction adjacentDirection(const Position& from, const Position& to)
{
    // Indexed [dx + 1][dy + 1], so it holds only for squares one step apart: from (5,5) to (6,4)
    // is [2][0], NorthEast.
    static constexpr Vtr::Direction ByOffset[3][3] = {
        {Vtr::NorthWest, Vtr::West, Vtr::SouthWest}, // dx -1; dy -1, 0, 1
        {Vtr::North, Vtr::InvalidDirection, Vtr::South},
        {Vtr::NorthEast, Vtr::East, Vtr::SouthEast}};
    return ByOffset[to.x - from.x + 1][to.y - from.y + 1];
}

bool optionOn(const std::unordered_map<std::string, std::string>& options, const std::string& key)
{
    const auto it = options.find(key);
    // A missing option, an empty value or "0" is off; any other value, "false" included, is on.
    return it != options.end() && !it->second.empty() && it->second != "0";
}

// The comma-separated numbers of an option; empty pieces are dropped, anything else not decimal throws.
std::vector<int32_t> optionNumbers(const std::unordered_map<std::string, std::string>& options,
                                   const std::string& key)
{
    std::vector<int32_t> numbers;
    const auto it = options.find(key);
    if (it == options.end())
        return numbers;
    size_t begin = 0;
    const std::string& text = it->second;
    // For "1,,-3," the pieces are "1", "", "-3" and "", giving [1, -3]; the loop runs once past
    // the last comma so a final piece is read. "+5", "-" or "1.5" throw.
    while (begin <= text.size()) {
        const size_t end = std::min(text.find(',', begin), text.size());
        const std::string piece = text.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty())
            continue;
        const size_t digits = piece[0] == '-' ? 1 : 0;
        const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
        if (digits == piece.size() || !std::all_of(piece.begin() + static_cast<long>(digits), piece.end(), isDigit))
            throw stdext::cast_exception();
        errno = 0;
        const long long value = std::strtoll(piece.c_str(), nullptr, 10);
        // strtoll sets errno on overflow, and the range test refuses values that fit in long long
        // but not in int32_t.
        if (errno != 0 || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            throw stdext::cast_exception();
        numbers.push_back(static_cast<int32_t>(value));
    }
    return numbers;
}

SquareState stateFromMinimap(const MinimapTile& record)
{
    SquareState state;
    // Any of the three flags counts as knowing the square; a record with none stays unknown,
    // whatever its speed.
    state.known = (record.flags & (MinimapTileWasSeen | MinimapTileNotPathable | MinimapTileNotWalkable)) != 0;
    state.notWalkable = (record.flags & MinimapTileNotWalkable) != 0;
    state.notPathable = (record.flags & MinimapTileNotPathable) != 0;
    state.speed = static_cast<uint16_t>(record.speed * 10);
    return state;
}

} // namespace

// A* over squares one step apart: the cost of a step is the entered square's speed divided by 100,
// three times that for a diagonal, and the heuristic is the distance to the goal.
std::tuple<std::vector<Vtr::Direction>, Vtr::PathFindResult> Map::findPath(const Position& start,
                                                                           const Position& goal,
                                                                           int maxComplexity, int flags) const
{
    std::vector<Vtr::Direction> path;
    if (start == goal)
        return {path, Vtr::PathFindSamePosition};
    if (start.z != goal.z)
        return {path, Vtr::PathFindImpossible};

    const bool ignoreCreatures = (flags & PathFindIgnoreCreatures) != 0;
    const auto stateOf = [&](const Position& position) {
        if (isAwareOfPosition(position)) {
            SquareState state;
            state.known = true;
            // Peeked, not copied: the map does not change while a search runs on its thread.
            if (const TilePtr& tile = peekTile(position)) {
                state.notWalkable = !tile->isWalkable(ignoreCreatures);
                state.notPathable = tile->hasFlag(TileNotPathable);
                state.hasCreature = tile->hasFlag(TileHasCreature) && !ignoreCreatures;
                state.speed = tile->getGroundSpeed();
            } else {
                state.notWalkable = true;
                state.notPathable = true;
            }
            return state;
        }
        return stateFromMinimap(g_minimap.getTile(position));
    };

    // The goal is checked up front: an aware goal needs a walkable tile, an unaware one is refused
    // only when the minimap marks it not walkable.
    if (isAwareOfPosition(goal)) {
        const TilePtr tile = getTile(goal);
        if (!tile || !tile->isWalkable(ignoreCreatures))
            return {path, Vtr::PathFindNoWay};
    } else if (g_minimap.getTile(goal).flags & MinimapTileNotWalkable) {
        return {path, Vtr::PathFindNoWay};
    }

    struct Node
    {
        float cost;
        float f;
        Position position;
        size_t previous;
        Vtr::Direction direction;
        float speed;
    };
    constexpr size_t None = std::numeric_limits<size_t>::max();
    // The lookup value of squares judged and refused, so they are never judged again.
    constexpr size_t Refused = None - 1;
    std::vector<Node> nodes;
    absl::flat_hash_map<uint64_t, size_t> lookup;
    OpenList open;

    const bool allowUnseen = (flags & PathFindAllowUnseen) != 0;
    const bool allowNotWalkable = (flags & PathFindAllowNotWalkable) != 0;
    const auto distanceToGoal = [&](const Position& p) { return static_cast<float>(p.distance(goal)); };

    nodes.push_back({0.0f, distanceToGoal(start), start, None, Vtr::InvalidDirection, 0.0f});
    lookup.emplace(start.hash(), 0);
    size_t current = 0;
    size_t bestGoal = None;
    Vtr::PathFindResult result = Vtr::PathFindNoWay;

    while (true) {
        // nodes counts only accepted squares; the limit is tested before each expansion, so a
        // maxComplexity of 0 or below ends with PathFindTooFar before the start is expanded.
        if (maxComplexity < 0 || nodes.size() > static_cast<size_t>(maxComplexity)) {
            result = Vtr::PathFindTooFar;
            break;
        }
        if (nodes[current].position == goal && (bestGoal == None || nodes[current].cost < nodes[bestGoal].cost))
            bestGoal = current;
        // Once the node to expand has an f no lower than the best goal cost found, no later path
        // can be cheaper, and the search stops.
        if (bestGoal != None && nodes[current].f >= nodes[bestGoal].cost)
            break;

        const Position from = nodes[current].position;
        forEachNeighbour(from, [&](const Position& neighbour) {
            // Each square is judged once: refused squares stay in the lookup under Refused.
            const auto [it, inserted] = lookup.try_emplace(neighbour.hash(), nodes.size());
            if (inserted) {
                const SquareState state = stateOf(neighbour);
                bool refused;
                // With allowUnseen the goal is refused only when known to be not walkable; without
                // it, also when unknown. allowNotWalkable lifts the walkability test in both.
                if (neighbour == goal) {
                    refused = allowUnseen ? (state.known && !allowNotWalkable && state.notWalkable)
                                          : (!state.known || (!allowNotWalkable && state.notWalkable));
                } else {
                    // Other squares: an unknown one passes when allowUnseen is set; otherwise
                    // unknown, creature, not pathable or not walkable squares are refused unless
                    // the matching flag allows them.
                    refused = !(allowUnseen && !state.known) &&
                        (!state.known || (state.hasCreature && !(flags & PathFindAllowCreatures)) ||
                         (state.notPathable && !(flags & PathFindAllowNotPathable)) ||
                         (state.notWalkable && !allowNotWalkable));
                }
                if (refused) {
                    it->second = Refused;
                    return;
                }
                // A new node starts at the largest cost so the relaxation below always takes its
                // first path; it keeps the square's own speed.
                nodes.push_back({std::numeric_limits<float>::max(), 0.0f, neighbour, None, Vtr::InvalidDirection,
                                 static_cast<float>(state.speed)});
            } else if (it->second == Refused) {
                return;
            }

            const size_t index = it->second;
            const Vtr::Direction direction = adjacentDirection(from, neighbour);
            const float stepFactor = isDiagonalStep(direction) ? 3.0f : 1.0f;
            // Entering a square of speed 150 diagonally adds 150 * 3 / 100 = 4.5.
            const float cost = nodes[current].cost + nodes[index].speed * stepFactor / 100.0f;
            Node& node = nodes[index];
            if (node.cost <= cost)
                return;
            node.cost = cost;
            node.previous = current;
            node.direction = direction;
            node.f = cost + distanceToGoal(neighbour);
            open.emplace(node.f, index);
        });

        // Entries left behind by a later improvement are stale: skip them.
        bool found = false;
        // A node may sit in the queue several times; entries whose f is above the node's current f
        // were overtaken and are dropped.
        while (!open.empty()) {
            const auto [f, index] = open.top();
            open.pop();
            if (f > nodes[index].f)
                continue;
            current = index;
            found = true;
            break;
        }
        // An empty queue ends the search; without a goal reached the result stays PathFindNoWay.
        if (!found)
            break;
    }

    if (bestGoal == None)
        return {path, result};
    // Walks back from the goal until the start, whose previous is None, then reverses the
    // directions into start-to-goal order.
    for (size_t index = bestGoal; nodes[index].previous != None; index = nodes[index].previous)
        path.push_back(nodes[index].direction);
    std::reverse(path.begin(), path.end());
    return {path, Vtr::PathFindOk};
}

// A Dijkstra flood from start, ordered by total cost with no heuristic, recording every square it
// settles.
std::unordered_map<std::string, EveryPathEntry> Map::findEveryPath(
    const Position& start, int maxSteps, const std::unordered_map<std::string, std::string>& options) const
{
    const bool ignoreLastCreature = optionOn(options, "ignoreLastCreature");
    const bool ignoreCreatures = optionOn(options, "ignoreCreatures");
    const bool ignoreNonPathable = optionOn(options, "ignoreNonPathable");
    const bool ignoreNonWalkable = optionOn(options, "ignoreNonWalkable");
    const bool ignoreStairs = optionOn(options, "ignoreStairs");
    const bool ignoreCost = optionOn(options, "ignoreCost");
    const bool allowUnseen = optionOn(options, "allowUnseen");
    const bool allowOnlyVisibleTiles = optionOn(options, "allowOnlyVisibleTiles");
    // Only the keys' presence counts here; their values are not read.
    const bool marginMode = options.contains("marginMin") || options.contains("marginMax");

    // destination needs exactly three numbers, else it stays Position(); maxDistanceFrom needs
    // four, the last the distance.
    Position destination;
    if (const auto numbers = optionNumbers(options, "destination"); numbers.size() == 3)
        destination = Position(numbers[0], numbers[1], static_cast<uint8_t>(numbers[2]));
    Position distanceCenter;
    int32_t maxDistance = 0;
    if (const auto numbers = optionNumbers(options, "maxDistanceFrom"); numbers.size() == 4) {
        distanceCenter = Position(numbers[0], numbers[1], static_cast<uint8_t>(numbers[2]));
        maxDistance = numbers[3];
    }
    const bool limitDistance = maxDistance > 0 && distanceCenter != Position();
    const float diagonalFactor = static_cast<float>(g_gameConfig.getPlayerDiagonalWalkSpeed());

    struct Node
    {
        float cost;
        float total;
        Position position;
        size_t previous;
        int direction;
        int steps;
        uint32_t unseen;
    };
    constexpr size_t None = std::numeric_limits<size_t>::max();
    std::vector<Node> nodes;
    absl::flat_hash_map<uint64_t, size_t> lookup;
    absl::flat_hash_set<uint64_t> blocked;
    std::unordered_map<std::string, EveryPathEntry> found;
    OpenList open;

    // The start costs nothing to stand on and is settled first.
    nodes.push_back({1.0f, 0.0f, start, None, -1, 0, 0});
    lookup.emplace(start.hash(), 0);
    open.emplace(0.0f, 0);
    int stepLimit = maxSteps;

    while (!open.empty()) {
        const auto [total, currentIndex] = open.top();
        open.pop();
        if (total > nodes[currentIndex].total)
            continue;
        const Node current = nodes[currentIndex];
        // Each settled square is reported with the square it came from (empty for the start), the
        // direction, the steps and the total cut to an int.
        found[current.position.toString()] = EveryPathEntry{
            current.previous == None ? std::string() : nodes[current.previous].position.toString(),
            current.direction, current.steps, static_cast<int>(current.total)};

        // Reaching the destination ends the flood, unless margins were asked for: then squares up
        // to four steps beyond the destination's step count are still explored.
        if (current.position == destination) {
            if (!marginMode)
                break;
            stepLimit = std::min(stepLimit, current.steps + 4);
        }
        // Squares at the step limit are reported but not expanded.
        if (current.steps >= stepLimit)
            continue;

        forEachNeighbour(current.position, [&](const Position& neighbour) {
            const uint64_t key = neighbour.hash();
            if (blocked.contains(key))
                return;
            const Vtr::Direction direction = current.position.getDirectionFromPos(neighbour);
            auto it = lookup.find(key);
            if (it == lookup.end()) {
                // Squares the search cannot see are unknown, blocked and slow.
                SquareState state{false, true, true, false, 1000};
                bool blockingCreature = false;
                uint8_t color = 255;
                if (isAwareOfPosition(neighbour)) {
                    if (const TilePtr tile = getTile(neighbour)) {
                        state = SquareState{true, !tile->isWalkable(true), tile->hasFlag(TileNotPathable), false,
                                            tile->getGroundSpeed()};
                        blockingCreature = tile->hasBlockingCreature();
                        color = tile->getMinimapColorByte();
                    }
                } else if (!allowOnlyVisibleTiles) {
                    const MinimapTile& record = g_minimap.getTile(neighbour);
                    state = stateFromMinimap(record);
                    color = record.color;
                }
                const bool isDestination = neighbour == destination;
                const bool stairs = state.notPathable && color >= 210 && color <= 213;
                const bool tooFar = limitDistance && neighbour.distance(distanceCenter) > maxDistance;
                if ((!state.known && !allowUnseen) || (stairs && !ignoreStairs && !isDestination) ||
                    (state.notPathable && !ignoreNonPathable && !isDestination) ||
                    (state.notWalkable && !ignoreNonWalkable) || tooFar) {
                    blocked.insert(key);
                    return;
                }
                // A square with a blocking creature is never entered; with ignoreLastCreature it
                // is still reported, one step further and 100 dearer than the current square, as a
                // final square.
                if (blockingCreature && !ignoreCreatures) {
                    blocked.insert(key);
                    if (ignoreLastCreature)
                        found[neighbour.toString()] = EveryPathEntry{current.position.toString(), direction,
                                                                     current.steps + 1,
                                                                     static_cast<int>(current.total + 100.0f)};
                    return;
                }
                it = lookup.emplace(key, nodes.size()).first;
                // A node's cost is the speed of its own square; its total starts untouched so the
                // first relaxation takes it.
                nodes.push_back({static_cast<float>(state.speed), UntouchedTotal, neighbour, None, -1, 0,
                                 state.known ? 0u : 1u});
            }

            Node& node = nodes[it->second];
            // A step costs the entered square's speed, multiplied by the configured diagonal
            // factor for diagonals; ignoreCost makes every step 1 so totals count steps.
            float step = node.cost;
            if (isDiagonalStep(direction))
                step *= diagonalFactor;
            if (ignoreCost)
                step = 1.0f;
            if (current.total + step < node.total) {
                node.total = current.total + step;
                node.previous = currentIndex;
                node.direction = direction;
                node.steps = current.steps + 1;
                // Only unknown squares carry a run, one longer than the square they were reached
                // from; known squares stay at 0.
                if (node.unseen > 0)
                    node.unseen = current.unseen + 1;
                open.emplace(node.total, it->second);
            }
        });
    }
    return found;
}

namespace {

// The floor as the logic thread saw it when the request was made; the worker reads only this and the
// minimap's copies.
struct AsyncSearchRequest
{
    // A floor square as the logic thread saw it: its ground speed as cost, and a total that is
    // untouched when it may be entered or 0 when it is closed.
    struct Square
    {
        Position position;
        float cost;
        float total;
    };

    Position start;
    Position goal;
    Position center;
    AwareRange awareRange;
    bool goalWalkable{false};
    std::vector<Square> squares;
    std::function<void(PathFindResultPtr)> callback;
};

// Runs on a worker with only the request and minimap copies; the impossible cases return without
// touching the status.
void searchAsync(const AsyncSearchRequest& request, PathFindResult& result)
{
    const Position& start = request.start;
    const Position& goal = request.goal;
    result.start = start;
    result.destination = goal;
    if (start == goal) {
        result.status = Vtr::PathFindSamePosition;
        return;
    }
    if (start.z != goal.z)
        return;
    if (Map::isAwareOfPosition(request.center, request.awareRange, goal)) {
        if (!request.goalWalkable)
            return;
    } else if (g_minimap.copyTile(goal).second.flags & MinimapTileNotWalkable) {
        return;
    }

    struct Node
    {
        float cost;
        float total;
        Position position;
        size_t previous;
        uint32_t steps;
        uint32_t unseen;
    };
    constexpr size_t None = std::numeric_limits<size_t>::max();
    std::vector<Node> nodes;
    nodes.reserve(request.squares.size() + 1);
    absl::flat_hash_map<uint64_t, size_t> lookup;
    lookup.reserve(request.squares.size() + 1);
    // The snapshot's squares become nodes first, the first of any duplicate kept; the start is
    // appended last and takes its own entry.
    for (const auto& square : request.squares) {
        if (lookup.try_emplace(square.position.hash(), nodes.size()).second)
            nodes.push_back({square.cost, square.total, square.position, None, 0, 0});
    }
    absl::flat_hash_set<uint64_t> blocked;
    OpenList open;
    const size_t startIndex = nodes.size();
    nodes.push_back({1.0f, 0.0f, start, None, 0, 0});
    lookup[start.hash()] = startIndex;
    open.emplace(0.0f, startIndex);

    const double startDistance = start.distance(goal);
    const float diagonalFactor = static_cast<float>(g_gameConfig.getPlayerDiagonalWalkSpeed());
    int budget = AsyncSearchBudget;
    // The budget is decremented before each pop, so at most AsyncSearchBudget - 1 entries are
    // taken.
    while (--budget > 0 && !open.empty()) {
        const auto [total, currentIndex] = open.top();
        open.pop();
        if (total > nodes[currentIndex].total)
            continue;
        const Node current = nodes[currentIndex];
        // Built from the goal backwards: each unseen square clears what was gathered, so after the
        // reverse the path is only the steps from the start up to the first unseen square.
        if (current.position == goal) {
            std::vector<Vtr::Direction> path;
            for (size_t index = currentIndex; nodes[index].previous != None; index = nodes[index].previous) {
                if (nodes[index].unseen > 0) {
                    path.clear();
                    continue;
                }
                path.push_back(nodes[nodes[index].previous].position.getDirectionFromPos(nodes[index].position));
            }
            std::reverse(path.begin(), path.end());
            result.path = std::move(path);
            result.status = Vtr::PathFindOk;
            break;
        }
        if (current.position.distance(goal) > startDistance + 10000)
            continue;

        forEachNeighbour(current.position, [&](const Position& neighbour) {
            const uint64_t key = neighbour.hash();
            auto it = lookup.find(key);
            if (it == lookup.end()) {
                // Squares refused once stay in blocked, so the minimap is asked about each at most
                // once.
                if (blocked.contains(key))
                    return;
                const MinimapTile record = g_minimap.copyTile(neighbour).second;
                constexpr uint8_t blocking =
                    MinimapTileNotWalkable | MinimapTileNotPathable | MinimapTileBlockedForSearch;
                // Only squares outside the snapshot reach this test; the goal is never refused by
                // its minimap flags.
                if ((record.flags & blocking) && neighbour != goal) {
                    blocked.insert(key);
                    return;
                }
                const bool seen = (record.flags & MinimapTileWasSeen) != 0;
                it = lookup.emplace(key, nodes.size()).first;
                // A seen square costs its minimap speed times 10; an unseen one costs 2000.
                nodes.push_back({seen ? static_cast<float>(record.speed) * 10.0f : 2000.0f, UntouchedTotal, neighbour,
                                 None, 0, seen ? 0u : 1u});
            }
            Node& node = nodes[it->second];
            if (node.unseen >= MaxUnseenInARow)
                return;
            const Vtr::Direction direction = current.position.getDirectionFromPos(neighbour);
            const float diagonal = isDiagonalStep(direction) ? diagonalFactor : 1.0f;
            const float h = std::max(5.0f, static_cast<float>(neighbour.distance(goal)));
            // The distance term is added into the stored total at every step. A straight step to a
            // square 3 away of cost 150 from a total of 400 gives 5*50 + 150 + 400 = 800, the
            // distance raised to at least 5.
            const float candidate = h * 50.0f * diagonal + diagonal * node.cost + current.total;
            // A new total must beat the old by more than 50; snapshot squares closed with total 0
            // can never be entered.
            if (candidate + 50.0f < node.total) {
                node.total = candidate;
                node.previous = currentIndex;
                node.steps = current.steps + 1;
                if (node.unseen > 0)
                    node.unseen = current.unseen + 1;
                open.emplace(candidate, it->second);
            }
        });
    }
    // The budget used: a search whose queue ran dry with 49990 left reports 10, and the max keeps
    // an exhausted budget at the full amount.
    result.complexity = static_cast<uint32_t>(AsyncSearchBudget - std::max(budget, 0));
}

} // namespace

void Map::findPathAsync(const Position& start, const Position& goal,
                        std::function<void(PathFindResultPtr)> callback) const
{
    // Shared so that both the worker and the dispatched event can hold the request.
    auto request = std::make_shared<AsyncSearchRequest>();
    request->start = start;
    request->goal = goal;
    request->center = m_centralPosition;
    request->awareRange = m_awareRange;
    const TilePtr goalTile = getTile(goal);
    request->goalWalkable = goalTile && goalTile->isWalkable(false);
    request->callback = std::move(callback);
    const auto tiles = getTiles(start.z);
    request->squares.reserve(tiles.size());
    // Every tile on the start's floor but the start goes in the snapshot, so the worker reads no
    // tile.
    for (const auto& tile : tiles) {
        const Position& position = tile->getPosition();
        if (position == start)
            continue;
        // A square is open when walkable and pathable, and the goal always is, whatever its tile.
        const bool open = (tile->isWalkable(false) && !tile->hasFlag(TileNotPathable)) || position == goal;
        // A total of 0 can never be improved: the square stays closed.
        const float total = open ? UntouchedTotal : 0.0f;
        request->squares.push_back({position, static_cast<float>(tile->getGroundSpeed()), total});
    }

    auto search = [request] {
        auto result = std::make_shared<PathFindResult>();
        searchAsync(*request, *result);
        // The callback is taken out here so that it also ends its life on the logic thread.
        g_dispatcher.addEvent([request, result] {
            const auto callback = std::move(request->callback);
            // An empty callback is dropped without a call.
            if (callback)
                callback(result);
        });
    };
    // Without a thread pool the search runs here, and the result still goes back through
    // g_dispatcher.
    if (g_threadPool)
        g_threadPool->detach(std::move(search));
    else
        search();
}
