// Renders one SVG drawing into a PNG of a given size on a transparent background.
// Used at build time to turn the drawings kept in resources/ into the icons and gesture
// pictures that the program loads from its working directory.
//
//   render_svg <input.svg> <output.png> <width> <height>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "render_svg: %s\n", qPrintable(message));
    return 1;
}

bool read_side(const char* text, int& side) {
    bool ok = false;
    side = QString::fromLocal8Bit(text).toInt(&ok);
    return ok && side > 0 && side <= 8192;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return fail("usage: render_svg <input.svg> <output.png> <width> <height>");
    }
    // The build runs without a display; the offscreen platform is all that painting needs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    int width = 0;
    int height = 0;
    if (!read_side(argv[3], width) || !read_side(argv[4], height)) {
        return fail(QStringLiteral("width and height must be whole numbers from 1 to 8192"));
    }

    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        return fail(QStringLiteral("cannot read the drawing %1").arg(input));
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
    }

    if (!QDir().mkpath(QFileInfo(output).absolutePath())) {
        return fail(QStringLiteral("cannot make the folder of %1").arg(output));
    }
    if (!image.save(output, "PNG")) {
        return fail(QStringLiteral("cannot write %1").arg(output));
    }
    return 0;
}
