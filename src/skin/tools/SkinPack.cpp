// Build tool: renders the skin's SVG sources and packs them.
//   skin_pack OUTDIR LIST-SVG... -- NAME=SVG...
// The SVGs before "--" become one picture list, in order, written as OUTDIR/skin.spl in the stored
// form; each NAME=SVG after it becomes OUTDIR/NAME.png. Every picture keeps its SVG's own size.
#include "SpiPngList.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

QImage Render(const QString& path) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) throw std::runtime_error("cannot read " + path.toStdString());
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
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
        list.SaveToFile(outDir + "/skin.spl");
        for (++i; i < argc; ++i) {
            const QString spec = QString::fromLocal8Bit(argv[i]);
            const qsizetype eq = spec.indexOf('=');
            const QImage image = Render(spec.mid(eq + 1));
            if (!image.save(outDir + "/" + spec.left(eq) + ".png", "PNG"))
                throw std::runtime_error("cannot write " + spec.left(eq).toStdString());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skin_pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
