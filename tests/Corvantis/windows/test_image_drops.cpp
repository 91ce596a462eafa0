// Images dropped on the sketch: what may be dropped, the drag session the
// engine tracks meanwhile, drops outside the page, and image files read
// through the picture reader's limits, a huge or damaged one refused with
// its alert.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/responder.h"
#include "tests/Corvantis/windows/windows_fixture.h"

namespace {

using windows_testing::BookWindowTest;

class ImageDropTest : public BookWindowTest {
protected:
    void SetUp() override {
        BookWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        MakeBook(1);
        OpenWindow();
    }

    QString Png(const char* name, QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QString File(const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QMimeData* Files(std::initializer_list<QString> paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& p : paths) urls.push_back(QUrl::fromLocalFile(p));
        data->setUrls(urls);
        return data;
    }

    // A point of the sketch view in the container's coordinates.
    QPointF At(QPoint viewPoint) const { return QPointF(View()->mapTo(Canvas(), viewPoint)); }

    bool Enter(const QMimeData* data, QPoint viewPoint) {
        QDragEnterEvent enter(At(viewPoint).toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(Canvas(), &enter);
        return enter.isAccepted();
    }
    bool Move(const QMimeData* data, QPoint viewPoint) {
        QDragMoveEvent move(At(viewPoint).toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        move.ignore();
        QCoreApplication::sendEvent(Canvas(), &move);
        return move.isAccepted();
    }
    bool Drop(const QMimeData* data, QPoint viewPoint) {
        QDropEvent drop(At(viewPoint), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QCoreApplication::sendEvent(Canvas(), &drop);
        return drop.isAccepted();
    }

    QTemporaryDir folder;
};

TEST_F(ImageDropTest, OnlyImagesAndImageFilesMayBeDropped) {
    const QString png = Png("one.png", QSize(20, 10));
    const QString text = File("notes.txt", "just words");
    // A text file named like an image is judged by its contents.
    const QString disguised = File("fake.png", "not an image at all");
    std::unique_ptr<QMimeData> images(Files({png}));
    std::unique_ptr<QMimeData> words(Files({text, disguised}));
    std::unique_ptr<QMimeData> mixed(Files({text, png}));
    EXPECT_TRUE(TNQCanvas::CanDropImages(images.get()));
    EXPECT_FALSE(TNQCanvas::CanDropImages(words.get()));
    EXPECT_TRUE(TNQCanvas::CanDropImages(mixed.get()));
    QMimeData inProcess;
    inProcess.setImageData(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_TRUE(TNQCanvas::CanDropImages(&inProcess));
    EXPECT_FALSE(TNQCanvas::CanDropImages(nullptr));

    EXPECT_FALSE(Enter(words.get(), QPoint(100, 100)));
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle}) << "no session for what cannot drop";
}

TEST_F(ImageDropTest, ADragIsTrackedOverThePageAndEndsWhenItLeaves) {
    std::unique_ptr<QMimeData> images(Files({Png("one.png", QSize(20, 10))}));
    ASSERT_TRUE(Enter(images.get(), QPoint(100, 100)));
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeDragHighlight});
    EXPECT_TRUE(Move(images.get(), QPoint(300, 200)));
    // Scrolled away from the page's origin, the same spot is still on it.
    Canvas()->scrollTo(QPointF(-200, -200));
    EXPECT_TRUE(Move(images.get(), QPoint(150, 150)));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(Canvas(), &leave);
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
}

TEST_F(ImageDropTest, ADropTheEngineRefusesEndsTheSessionAndSaysSo) {
    std::unique_ptr<QMimeData> images(Files({Png("one.png", QSize(20, 10))}));
    ASSERT_TRUE(Enter(images.get(), QPoint(100, 100)));
    // The page's area ends where the engine's visible area ends.
    Page(0)->d.sketchRect = INT_Rect{0, 0, 50, 50};
    EXPECT_FALSE(Move(images.get(), QPoint(100, 100)));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Drop(images.get(), QPoint(100, 100)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed PerformDragOp\n");
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
}

TEST_F(ImageDropTest, AHugeOrDamagedImageIsRefusedWithItsAlert) {
    struct Case {
        const char* what;
        QString path;
    };
    // 20000 pixels across: past the reader's limit of a side, though the
    // file is small.
    QByteArray damaged;
    {
        QFile good(Png("good.png", QSize(64, 64)));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        damaged = good.readAll();
    }
    damaged.truncate(60);  // the signature and header, then nothing
    const Case cases[] = {
        {"huge", Png("huge.png", QSize(20000, 2))},
        {"damaged", File("damaged.png", damaged)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(Files({c.path}));
        ASSERT_TRUE(Enter(data.get(), QPoint(100, 100))) << c.what << " looks like an image by its header";
        ScriptedResponder responder;
        responder.QueueAlertAnswer(true);
        EXPECT_FALSE(Drop(data.get(), QPoint(100, 100))) << c.what;
        ASSERT_EQ(responder.Alerts().size(), 1u) << c.what;
        EXPECT_FALSE(responder.Alerts()[0].message.empty());
        EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
        EXPECT_EQ(Page(0)->firstGObj, nullptr) << c.what << " made nothing";
    }
}

TEST_F(ImageDropTest, AGoodImageIsReadWithoutAlertAndHandedToTheEngine) {
    std::unique_ptr<QMimeData> data(Files({Png("a.png", QSize(20, 10)), Png("b.png", QSize(8, 8))}));
    ASSERT_TRUE(Enter(data.get(), QPoint(100, 100)));
    ScriptedResponder responder;
    // Until the engine places pictures it places none, and the drop says
    // it was not taken.
    EXPECT_FALSE(Drop(data.get(), QPoint(100, 100)));
    EXPECT_TRUE(responder.Alerts().empty());
    EXPECT_EQ(Track_GetMode(nullptr, 0), uint32_t{kTrackModeIdle});
}

}  // namespace
