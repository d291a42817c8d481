// Driving and walking routes over the demo town's roads ("qt=car",
// "qt=walk2"): the roads are cut where they meet into a graph of pieces,
// one-way roads driven only along their points; a route runs from the
// road point nearest its start to the one nearest its end by shortest time
// (driving speeds by road class) or, for the driving policy "sy" 1 and for
// walking, shortest distance; its steps follow named roads with turn
// instructions. End points are read from the request's nodes ("sn", "en",
// way points "wp"): a position in the town, a place's uid, a place's name
// or an address; a name several places hold answers the end-point choices
// (result type 23). A node the town cannot place answers nothing, so the
// module's default answer stands. Stateless; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

// The town's roads as a graph: nodes where roads meet or bend, an edge per
// road piece between two nodes.
struct TownGraph {
  struct Edge {
    int a = 0, b = 0;  // node indices
    int road = 0;      // index into Town::roads
    double metres = 0;
    bool oneway = false;  // driven from a to b only
  };
  std::vector<TownPoint> nodes;
  std::vector<Edge> edges;
  std::vector<std::vector<int>> at;  // the edges at each node
  std::vector<int> component;        // connected part of each node
  int mainComponent = 0;             // the largest part

  static TownGraph Build(const Town& town);
  // The graph of the town's roads, built once for the same roads (a few
  // towns' graphs are kept); any thread.
  static std::shared_ptr<const TownGraph> Of(const Town& town);
};

enum class TownTravel { kDrive, kWalk };

// One piece of a route: its points along one road.
struct TownRoutePiece {
  int road = 0;  // index into Town::roads
  std::vector<TownPoint> points;
  double metres = 0, seconds = 0;
};

// The pieces of the best route between two points (snapped onto the
// graph's main part); nothing when no route exists. `shortest` asks for the
// shortest distance instead of the shortest time.
std::optional<std::vector<TownRoutePiece>> TownPlan(const Town& town, const TownGraph& graph, TownPoint from,
                                                    TownPoint to, TownTravel travel, bool shortest);

// An end point of a route request.
struct TownEnd {
  TownPoint point;
  std::string name, uid;
};
// A request node ({"type":..,"uid":..,"keyword":..,"xy":"x,y"}) read in the
// town: one end, or the places a keyword names (several: `choices`).
struct TownNode {
  std::optional<TownEnd> end;
  std::vector<const Town::Place*> choices;
  std::string keyword;
};
std::optional<TownNode> TownReadNode(const Town& town, const std::string& text);

// Shared pieces of the route answers.
nlohmann::json TownCurrentCity(const Town& town);
nlohmann::json TownCity(const Town& town);  // {"code", "cname"}
std::string TownPathText(const std::vector<TownPoint>& points);
std::string TownDump(const nlohmann::json& j);
// The answer of end-point choices for ends of which one at least offers
// several places.
std::string TownChoicesAnswer(const Town& town, const std::vector<TownNode>& ends);
// A driving or walking route's steps along `pieces` (JSON of the service),
// the last arriving at `arrive` ("终点", "途经点").
nlohmann::json TownSteps(const Town& town, const std::vector<TownRoutePiece>& pieces, TownTravel travel,
                         const std::string& arrive);

// The answer of a kind ("car", "walk2") for a request.
std::optional<std::string> TownRouteAnswer(const Town& town, const std::string& kind, const Request& request);

}  // namespace fqpeer
