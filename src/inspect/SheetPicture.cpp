/*
 * Renders a sheet into a three-channel picture of the requested size. drawSheet takes the map box
 * from the options, else from the identity boundary, else from the bounds of all objects. It fits
 * a View that maps units to pixels, with east-west distances shrunk by the cosine of the middle
 * latitude. Each object whose bounds meet the picture is drawn onto a Canvas with the StyleLook
 * that Looks builds and caches per style, and a scale bar goes on last. The canvas bytes move into
 * the returned picture.
 */
#include "inspect/SheetPicture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "inspect/PixelFont.h"
#include "magma/model/MpvBase.h"
#include "pictures/PictureReader.h"
#include "styles/DrawerProps.h"
#include "styles/ImportStyle.h"
#include "zarn/exception.h"
#include "zarn/format.h"
#include "zarn/path.h"

namespace inspect {

namespace {

constexpr int32_t margin = 16;
constexpr double metresPerDegree = 111319.49;

struct Rgb {
    uint8_t r, g, b;
    // Splits 0xRRGGBB, so 0x3366CC gives r 0x33, g 0x66, b 0xCC; any higher bits are dropped.
    static Rgb of(uint32_t c) { return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }
};

class Canvas {
public:
    Canvas(int32_t w, int32_t h, Rgb background) : width(w), height(h), data(size_t(w) * h * 3)
    {
        for (size_t i = 0; i < data.size(); i += 3) {
            data[i] = background.r;
            data[i + 1] = background.g;
            data[i + 2] = background.b;
        }
    }
    void set(int32_t x, int32_t y, Rgb c)
    {
        // Drawing outside the canvas is ignored, so callers may pass unclipped positions.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &data[(size_t(y) * width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void fillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c)
    {
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x)
                set(x, y, c);
    }
    // A line of the given width (a square pen), Bresenham's steps.
    void line(double ax, double ay, double bx, double by, Rgb c, int32_t pen)
    {
        // Keep far-away ends from making endless loops.
        constexpr double limit = 1e6;
        // A segment with any end beyond a million pixels is skipped whole, not clipped.
        if (std::fabs(ax) > limit || std::fabs(ay) > limit || std::fabs(bx) > limit || std::fabs(by) > limit)
            return;
        int32_t x0 = int32_t(std::lround(ax)), y0 = int32_t(std::lround(ay));
        int32_t x1 = int32_t(std::lround(bx)), y1 = int32_t(std::lround(by));
        int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        // The pen square starts half a pen before the point. Pen 1 covers just the point; pen 2
        // also covers the pixels above and to the left.
        int32_t half = pen / 2;
        while (true) {
            fillRect(x0 - half, y0 - half, x0 - half + pen - 1, y0 - half + pen - 1, c);
            if (x0 == x1 && y0 == y1)
                break;
            // err tracks the distance from the ideal line, and comparing twice its value with dy
            // and dx decides whether to step in x, in y or in both. From (0,0) to (4,2) the line
            // visits (1,1), (2,1), (3,2) and (4,2).
            int32_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // Even-odd scanline fill of a polygon in pixel positions.
    void fillPolygon(const std::vector<std::pair<double, double>>& ring, Rgb c)
    {
        if (ring.size() < 3)
            return;
        double top = height, bottom = -1;
        for (const auto& p : ring) {
            top = std::min(top, p.second);
            bottom = std::max(bottom, p.second);
        }
        // Rows are sampled at their centres y + 0.5, so a top of 2.3 and a bottom of 5.6 scan rows
        // 2 through 5.
        int32_t y0 = std::max<int32_t>(0, int32_t(std::ceil(top - 0.5)));
        int32_t y1 = std::min<int32_t>(height - 1, int32_t(std::floor(bottom - 0.5)));
        std::vector<double> crossings;
        for (int32_t y = y0; y <= y1; ++y) {
            double cy = y + 0.5;
            crossings.clear();
            // Starting j at the last point closes the ring. The strict test counts a vertex on the
            // scanline once and never counts a horizontal edge.
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const auto& a = ring[i];
                const auto& b = ring[j];
                if ((a.second > cy) != (b.second > cy))
                    crossings.push_back(a.first + (cy - a.second) * (b.first - a.first) / (b.second - a.second));
            }
            std::sort(crossings.begin(), crossings.end());
            // The sorted crossings pair up as entry and exit, which gives the even-odd rule.
            // Pixels whose centre lies between a pair are set.
            for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
                int32_t xa = std::max<int32_t>(0, int32_t(std::ceil(crossings[k] - 0.5)));
                int32_t xb = std::min<int32_t>(width - 1, int32_t(std::floor(crossings[k + 1] - 0.5)));
                for (int32_t x = xa; x <= xb; ++x)
                    set(x, y, c);
            }
        }
    }

    int32_t width, height;
    std::vector<uint8_t> data;
};

// Map units to pixels: x grows east, y grows south.
struct View {
    double originX = 0, originY = 0;  // map units at the picture's top-left corner
    double scaleX = 1, scaleY = 1;    // pixels per map unit

    std::pair<double, double> at(int32_t x, int32_t y) const
    {
        // Screen y is flipped because map y grows north: a point one unit north of originY lands
        // at pixel y = -scaleY.
        return {(x - originX) * scaleX, (originY - y) * scaleY};
    }
};

View fit(const magma::TmRect<int32_t>& box, int32_t width, int32_t height)
{
    // Spans are at least one unit, so a box that is flat in one direction still gives a finite
    // scale. A single point gets a 0.01-degree square (36000 units).
    double spanX = std::max<double>(double(box.maxX) - box.minX, 1.0);
    double spanY = std::max<double>(double(box.maxY) - box.minY, 1.0);
    if (box.maxX == box.minX && box.maxY == box.minY)
        spanX = spanY = toUnits(0.01);
    // The sum is taken in 64 bits so that two large latitudes cannot overflow before halving.
    double middleLat = toDegrees(int32_t((int64_t(box.minY) + box.maxY) / 2));
    // The cosine is kept at 0.05 or more, and the smaller of the two fits leaves margin pixels on
    // each side. At 60 degrees (cosine 0.5), a box of 2000 by 1000 units on a 532-pixel square
    // gives 500/1000 both ways, so scale is 0.5 and scaleX is 0.25.
    double shrink = std::max(std::cos(middleLat * M_PI / 180.0), 0.05);
    double scale = std::min((width - 2.0 * margin) / (spanX * shrink), (height - 2.0 * margin) / spanY);
    View v;
    v.scaleX = scale * shrink;
    v.scaleY = scale;
    double centreX = (double(box.minX) + box.maxX) / 2, centreY = (double(box.minY) + box.maxY) / 2;
    // The origin is placed so that the box centre lands at the picture centre.
    v.originX = centreX - width / 2.0 / v.scaleX;
    v.originY = centreY + height / 2.0 / v.scaleY;
    return v;
}

uint32_t colourOf(const styles::ImportStyle* style, int32_t drawer, int32_t code, uint32_t fallback)
{
    if (!style)
        return fallback;
    int32_t colour = 0;
    // A missing style, or a property that does not parse as a colour, gives the fallback. A parsed
    // colour keeps only its low 24 bits.
    if (!styles::parseColour(style->getProperty(drawer, code), colour))
        return fallback;
    return uint32_t(colour) & 0xFFFFFF;
}

// The drawing of each style: colours and the icon picture, if the sheet has it.
struct StyleLook {
    Rgb fill = Rgb::of(defaultFillColour);
    Rgb frame = Rgb::of(defaultLineColour);
    Rgb line = Rgb::of(defaultLineColour);
    Rgb dot = Rgb::of(defaultDotColour);
    std::shared_ptr<pictures::PicturePixels> icon;
};

class Looks {
public:
    explicit Looks(SheetContents& contents) : sheet(contents) {}
    const StyleLook& of(uint8_t style)
    {
        // Each style's look is built once. std::map never moves its elements, so the returned
        // references stay valid.
        auto found = looks.find(style);
        if (found != looks.end())
            return found->second;
        StyleLook look;
        const import::ImportConfig* config = sheet.configuration();
        const styles::ImportStyle* s = config && style < config->styles().count() ? config->styles().at(style) : nullptr;
        look.fill = Rgb::of(colourOf(s, styles::DrawerArea, styles::PropColourFill, defaultFillColour));
        look.frame = Rgb::of(colourOf(s, styles::DrawerArea, styles::PropColourFrame, defaultLineColour));
        // The line colour is the line drawer's fill colour, else its style colour, else the
        // default.
        look.line = Rgb::of(colourOf(s, styles::DrawerLine, styles::PropColourFill,
                                     colourOf(s, styles::DrawerLine, styles::PropColourStyle, defaultLineColour)));
        if (s && s->meaning() == styles::MeaningIcon)
            look.icon = iconOf(zarn::fileName(s->getProperty(styles::DrawerIcon, styles::PropPixmap)));
        return looks.emplace(style, look).first->second;
    }

private:
    std::shared_ptr<pictures::PicturePixels> iconOf(const std::u16string& name)
    {
        if (name.empty() || !sheet.sheet().has(name))
            return nullptr;
        try {
            std::vector<uint8_t> bytes = sheet.sheet().read(name);
            pictures::PicturePngReader reader(bytes.data(), bytes.size());
            // Only four-channel pictures are used. A missing or unreadable file, or any other
            // layout, gives no icon, and the object is then drawn as a dot.
            if (reader.empty() || reader.channels() != 4)
                return nullptr;
            return std::make_shared<pictures::PicturePixels>(reader.pixels());
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    SheetContents& sheet;
    std::map<uint8_t, StyleLook> looks;
};

void drawIcon(Canvas& canvas, const pictures::PicturePixels& icon, double px, double py)
{
    // The icon is placed by its hot spot, else by its centre. x0..x1 and y0..y1 are the icon
    // columns and rows that land inside the canvas.
    int32_t hx = icon.hotSpot.present ? icon.hotSpot.x : icon.width / 2;
    int32_t hy = icon.hotSpot.present ? icon.hotSpot.y : icon.height / 2;
    int32_t left = int32_t(std::lround(px)) - hx, top = int32_t(std::lround(py)) - hy;
    int32_t x0 = std::max(0, -left), x1 = std::min(icon.width, canvas.width - left);
    int32_t y0 = std::max(0, -top), y1 = std::min(icon.height, canvas.height - top);
    // Sheets hold up to millions of icons: rows are clipped once, opaque
    // pixels copied, only the edges blended.
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* from = &icon.data[(size_t(y) * icon.width + x0) * 4];
        uint8_t* to = &canvas.data[(size_t(top + y) * canvas.width + left + x0) * 3];
        for (int32_t x = x0; x < x1; ++x, from += 4, to += 3) {
            unsigned alpha = from[3];
            if (alpha == 255) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            } else if (alpha != 0) {
                for (int c = 0; c < 3; ++c)
                    to[c] = uint8_t((from[c] * alpha + to[c] * (255 - alpha)) / 255);
            }
        }
    }
}

void drawObject(Canvas& canvas, const View& view, const magma::MpvObject<int32_t>& object, const StyleLook& look)
{
    const auto& base = object.base;
    if (base.hasPoint()) {
        auto [px, py] = view.at(base.point().x, base.point().y);
        if (base.kind == magma::KindIcon && look.icon)
            drawIcon(canvas, *look.icon, px, py);
        else {
            int32_t x = int32_t(std::lround(px)), y = int32_t(std::lround(py));
            canvas.fillRect(x - 2, y - 2, x + 2, y + 2, look.dot);
        }
        return;
    }
    int32_t count = std::min<int32_t>(base.vertexCount(), int32_t(object.points.size()));
    std::vector<std::pair<double, double>> pixels;
    pixels.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        pixels.push_back(view.at(object.points[size_t(i)].x, object.points[size_t(i)].y));
    // Areas are filled first, so their 1-pixel frame stays on top. Segments join consecutive
    // points only, so a ring closes only when its last point repeats its first.
    if (base.kind == magma::KindArea)
        canvas.fillPolygon(pixels, look.fill);
    Rgb pen = base.kind == magma::KindArea ? look.frame : look.line;
    int32_t width = base.kind == magma::KindArea ? 1 : 2;
    for (size_t i = 1; i < pixels.size(); ++i)
        canvas.line(pixels[i - 1].first, pixels[i - 1].second, pixels[i].first, pixels[i].second, pen, width);
}

// A round length (1, 2 or 5 times a power of ten metres) at most maxMetres.
double roundLength(double maxMetres)
{
    // 3700 metres gives a power of 1000: 5000 is too long and 2000 fits, so the result is 2000.
    double power = std::pow(10.0, std::floor(std::log10(std::max(maxMetres, 1e-3))));
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= maxMetres)
            return step * power;
    return power;
}

void drawScaleBar(Canvas& canvas, const View& view)
{
    // Metres per pixel use the north-south scale, which the latitude shrink leaves untouched. The
    // bar is at most a quarter of the picture's width.
    double metresPerPixel = metresPerDegree / 3600000.0 / view.scaleY;
    double metres = roundLength(metresPerPixel * canvas.width / 4.0);
    int32_t length = std::max<int32_t>(1, int32_t(std::lround(metres / metresPerPixel)));
    int32_t left = margin, bottom = canvas.height - margin / 2 - 1;
    Rgb black{0, 0, 0}, white{255, 255, 255};
    // A white border, then a black bar, then a white strip over the left half, which leaves a
    // half-black bar.
    canvas.fillRect(left - 1, bottom - 5, left + length + 1, bottom + 1, white);
    canvas.fillRect(left, bottom - 4, left + length, bottom, black);
    canvas.fillRect(left + 1, bottom - 3, left + length / 2, bottom - 1, white);
    // %g drops trailing zeros, so 2000 metres reads "2 km" and 500 reads "500 m".
    std::string label = metres >= 1000 ? zarn::format("%g km", metres / 1000) : zarn::format("%g m", metres);
    drawText(canvas.data.data(), canvas.width, canvas.height, left, bottom - 7 - textHeight, label, 0x000000);
}

}  // namespace

pictures::PicturePixels drawSheet(SheetContents& contents, const PictureOptions& options, const Progress& progress)
{
    magma::TmRect<int32_t> box = magma::TmRect<int32_t>::empty();
    if (options.box) {
        box = *options.box;
    } else {
        // Any failure to read the identity is ignored. The box then comes from the objects'
        // bounds, which costs an extra pass over the map file without progress.
        try {
            SheetIdentityText id = contents.identity();
            if (id.boundary && !id.boundary->isEmpty())
                box = *id.boundary;
        } catch (const std::exception&) {
        }
        if (box.isEmpty())
            contents.forEachObject([&](const PlacedObject& placed) {
                box.join(magma::bounds(placed.object->view()));
                return true;
            });
    }
    // When there is nothing to bound, the box becomes a single point at 0,0, which fit turns into
    // a 0.01-degree view.
    if (box.isEmpty())
        box = {0, 0, 0, 0};

    Canvas canvas(options.width, options.height, Rgb::of(backgroundColour));
    View view = fit(box, options.width, options.height);
    Looks looks(contents);
    // Only objects whose box meets the picture (with room for icons) are drawn.
    double slack = 64;
    // The picture in map units, widened by 64 pixels on every side and clamped to the int32 range
    // before conversion.
    magma::TmRect<int32_t> visible{
        int32_t(std::max<double>(INT32_MIN, view.originX - slack / view.scaleX)),
        int32_t(std::max<double>(INT32_MIN, view.originY - (options.height + slack) / view.scaleY)),
        int32_t(std::min<double>(INT32_MAX, view.originX + (options.width + slack) / view.scaleX)),
        int32_t(std::min<double>(INT32_MAX, view.originY + slack / view.scaleY))};
    contents.forEachObject(
        [&](const PlacedObject& placed) {
            const auto& object = *placed.object;
            magma::TmRect<int32_t> bounds = magma::bounds(object.view());
            // Objects with empty bounds, or lying wholly outside the widened box, are skipped but
            // still counted in progress.
            if (bounds.isEmpty() || bounds.maxX < visible.minX || bounds.minX > visible.maxX ||
                bounds.maxY < visible.minY || bounds.minY > visible.maxY)
                return true;
            drawObject(canvas, view, object, looks.of(object.base.style));
            return true;
        },
        progress);
    // The scale bar is drawn last, so no object covers it.
    drawScaleBar(canvas, view);

    pictures::PicturePixels pixels;
    pixels.width = options.width;
    pixels.height = options.height;
    pixels.channels = 3;
    pixels.data = std::move(canvas.data);
    return pixels;
}

}  // namespace inspect
