/*
 * Builds the JSON records field by field; the order of the assignments is the order the page sees.
 */
#include "bridge/records.hpp"

namespace turnpost {

Progress progress_after(std::uint64_t done, std::optional<std::uint64_t> announced) {
    // With 1500 done, 2000 announced gives a total of 2000, while 1000 announced or no
    // announcement gives 1500.
    std::uint64_t total = announced && *announced >= done ? *announced : done;
    return Progress{done, total};
}

Json to_json(const CarFile& car) {
    Json j = Json::object();
    j["file"] = car.file;
    j["size"] = car.size;
    j["sha256"] = car.sha256;
    return j;
}

Json to_json(const UpdateOffer& offer) {
    Json j = Json::object();
    j["version"] = offer.version;
    j["current"] = offer.current;
    j["notes"] = offer.notes ? Json(*offer.notes) : Json(nullptr);
    return j;
}

Json to_json(const Progress& progress) {
    Json j = Json::object();
    j["done"] = progress.done;
    j["total"] = progress.total;
    return j;
}

}  // namespace turnpost
