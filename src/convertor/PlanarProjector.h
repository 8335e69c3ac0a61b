#pragma once
// convertor::PlanarProjector: a chain of conversion steps built from a
// coordinate recipe, converting points between the map unit (milliseconds of
// arc) and a source coordinate system.
//
// A recipe names the steps in order, each as "[Name( p1, p2, ... )]", for
// example "[TMercator()][OSGrid()]" or
// "[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]". Step names
// are matched without regard to case. A step whose parameter list does not
// hold exactly its number of parameters uses its defaults.
//
// status() tells what the chain can do:
//   0  nothing (empty recipe, no step, or a step that could not be read),
//   1  texts only (use the Coordinator's text path),
//   3  numbers: the chain starts geographic and ends planar, so toSource and
//      fromSource may be used.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "convertor/Point.h"

namespace convertor_private {
struct Context;
}

namespace convertor {

class PlanarProjector {
public:
    static constexpr uint32_t styleMask = 0x30;     // text style bits of the flags
    static constexpr uint32_t stylePlain = 0x10;    // "%d"
    static constexpr uint32_t styleShort = 0x20;    // "lon=%d" / "lat=%d"
    static constexpr uint32_t styleLong = 0x30;     // "lon=%d msec" / "lat=%d msec"

    PlanarProjector();
    virtual ~PlanarProjector();
    PlanarProjector(const PlanarProjector&) = delete;
    PlanarProjector& operator=(const PlanarProjector&) = delete;

    // 1 for a PlanarProjector, 3 for a Coordinator.
    virtual int typeCode() const;

    // Map unit -> source numbers, rounded half up to integers. Meant for a
    // chain of status 3; no range check is made.
    virtual void toSourcePoints(std::span<Point> points);
    virtual void toSource(Point& point);
    // Source numbers -> map unit, rounded half up. Meant for status 3.
    virtual void fromSourcePoints(std::span<Point> points);
    virtual void fromSource(Point& point);
    // fromSource for a reader of outside data, with the checks the plain
    // numeric path leaves out: both source numbers must be finite and
    // within the 32-bit range (they are rounded half up first), and the
    // result must lie within the world range. False, and the point
    // unchanged, otherwise.
    bool fromSourceChecked(double x, double y, Point& point);

    // Builds the chain from the recipe (setRecipe and setFlags call it).
    virtual void rebuild();

    // Replaces the recipe and rebuilds, unless the text is the current one.
    void setRecipe(std::string_view recipe);
    // flags := (flags & ~mask) | value and rebuild, unless nothing changes.
    void setFlags(uint32_t mask, uint32_t value);

    int status() const { return status_; }
    uint32_t flags() const;
    const std::string& recipe() const { return recipe_; }
    // How often the chain has been built (tells callers and tests whether a
    // setter rebuilt it).
    unsigned buildCount() const { return buildCount_; }

protected:
    convertor_private::Context& context() { return *context_; }
    const convertor_private::Context& context() const { return *context_; }
    void setStatus(int status) { status_ = status; }

private:
    std::unique_ptr<convertor_private::Context> context_;
    std::string recipe_;
    int status_ = 0;
    unsigned buildCount_ = 0;
};

}  // namespace convertor
