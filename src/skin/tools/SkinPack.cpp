// Build tool: renders the skin's SVG sources and packs them.
//   skin_pack OUTDIR LIST-SVG... -- NAME[:SIZE]=SVG...
// The SVGs before "--" become one picture list, in order, written as OUTDIR/skin.spl in the stored
// form (when there are any); each NAME=SVG after it becomes OUTDIR/NAME.png. Every picture keeps
// its SVG's own size, unless a SIZE asks for a square of SIZE pixels (the desktop's icon sizes).
#include "SpiPngList.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

QImage Render(const QString& path, QSize size = {}) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) throw std::runtime_error("cannot read " + path.toStdString());
    QImage image(size.isValid() ? size : renderer.defaultSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: skin_pack OUTDIR LIST-SVG... -- NAME=SVG...\n");
        return 2;
    }
    try {
        const QString outDir = QString::fromLocal8Bit(argv[1]);
        TSpiPngListe list;
        int i = 2;
        for (; i < argc && std::string(argv[i]) != "--"; ++i) {
            TPNGObject png;
            png.AssignImage(Render(QString::fromLocal8Bit(argv[i])));
            list.Add(&png);
        }
        if (list.Count() > 0) list.SaveToFile(outDir + "/skin.spl");
        for (++i; i < argc; ++i) {
            const QString spec = QString::fromLocal8Bit(argv[i]);
            const qsizetype eq = spec.indexOf('=');
            const QString name = spec.left(eq).section(':', 0, 0);
            const int side = spec.left(eq).section(':', 1, 1).toInt();
            const QImage image = Render(spec.mid(eq + 1), side > 0 ? QSize(side, side) : QSize());
            if (!image.save(outDir + "/" + name + ".png", "PNG"))
                throw std::runtime_error("cannot write " + name.toStdString());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skin_pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
