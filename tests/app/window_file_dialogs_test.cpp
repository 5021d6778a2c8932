// The window's file dialogs as the user sees them: each one, shown for a folder holding
// pictures, a text file and a parameter file, lists the files its filter names (and
// only those), and a file chosen there is opened.
#include "main_window_test_support.h"

#include "canvas_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace tq {
namespace {

class WindowFileDialogsTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(folder.filePath("a.jpg"), "JPEG"));
        ASSERT_TRUE(picture.save(folder.filePath("b.png"), "PNG"));
        ASSERT_TRUE(picture.save(folder.filePath("E.JPG"), "JPEG"));  // as cameras name them
        WriteText("c.txt", "not a picture\n");
        WriteText("d.tqk", "FormatVersion=2\n[Effect_1_0]\nValue1=40\n");
        ShowSettled();
    }
    void WriteText(const char* name, const QByteArray& text) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // What a file dialog showed.
    struct Visit {
        bool seen = false;
        QString title;
        QStringList listed;  // the names listed in the folder, sorted
    };

    // The next file dialog the window shows is turned to `folder`; the names it lists
    // there are noted, then `choose` is chosen in it (cancelled when empty).
    void VisitNextFileDialog(Visit& visit, const QString& choose = QString()) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, &visit, choose] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            if (!dialog) return;
            poll->stop();
            poll->deleteLater();
            visit.seen = true;
            visit.title = dialog->windowTitle();
            visit.listed = ListedInFolder(*dialog);
            if (choose.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the name field, as a user would.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                name->setText(choose);
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        poll->start();
    }

    // Turns the dialog to the folder, waits until its list is loaded and reads the
    // names its file list shows there.
    QStringList ListedInFolder(QFileDialog& dialog) {
        auto* model = dialog.findChild<QFileSystemModel*>();
        auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
        if (!model || !view) {
            ADD_FAILURE() << "not Qt's own file dialog";
            return {};
        }
        // A folder the dialog has shown before is listed at once, without a new
        // "loaded" signal; an empty list is only believed once the folder was loaded.
        bool loaded = false;
        const QString wanted = QDir(folder.path()).canonicalPath();
        const auto connection = QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
            if (QDir(path).canonicalPath() == wanted) loaded = true;
        });
        dialog.setDirectory(folder.path());
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), wanted);
        ServeUntil([&] { return loaded || view->model()->rowCount(view->rootIndex()) > 0; });
        QObject::disconnect(connection);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names << view->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    }

    void ClickLabel(QLabel* label) {
        testing::SendMouse(label, QEvent::MouseButtonPress, QPointF(8, 8), Qt::LeftButton, Qt::LeftButton);
        testing::SendMouse(label, QEvent::MouseButtonRelease, QPointF(8, 8), Qt::LeftButton, Qt::NoButton);
    }

    QTemporaryDir folder;
};

const QStringList kPictures{"E.JPG", "a.jpg", "b.png"};

TEST_F(WindowFileDialogsTest, TheOpenDialogListsThePicturesAndOpensTheOneChosen) {
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Browse files link", [this] { ClickLabel(form->findChild<QLabel*>("browseLink")); }},
        {"open button", [this] { form->Bar().openButton->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->Pictures().sourceFileName.clear();
        Visit visit;
        VisitNextFileDialog(visit, QStringLiteral("b.png"));
        c.open();
        ASSERT_TRUE(visit.seen);
        EXPECT_EQ(visit.title, "Select image file");
        EXPECT_EQ(visit.listed, kPictures);
        ASSERT_TRUE(WaitForPictureLoad());
        EXPECT_EQ(form->Pictures().sourceFileName, folder.filePath("b.png"));
        ASSERT_TRUE(form->Pictures().result);
        EXPECT_EQ(form->Pictures().result->size(), QSize(40, 30));
    }
}

TEST_F(WindowFileDialogsTest, WatermarkGalleryAndParameterDialogsListWhatTheyOpen) {
    ASSERT_TRUE(OpenFilledPicture(60, 40, Qt::blue));
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* title;
        QStringList listed;
    };
    const Case cases[] = {
        {"Load watermark",
         [this] {
             form->Text().Toggle();
             form->Text().textWindow->LoadWatermarkBtn->click();
         },
         "Select image file", kPictures},
        {"gallery +",
         [this] {
             form->Gallery().tab->click();
             form->Gallery().addButton->click();
         },
         "Add image to gallery", kPictures},
        {"Load parameters", [this] { ClickLabel(form->ParamPanel().icons[2]); },
         "Load Parameters", QStringList{"d.tqk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Visit visit;
        VisitNextFileDialog(visit);
        c.open();
        ASSERT_TRUE(visit.seen);
        EXPECT_EQ(visit.title, c.title);
        EXPECT_EQ(visit.listed, c.listed);
    }
}

// A parameter file saved under a name typed without extension is listed by the load
// dialog afterwards.
TEST_F(WindowFileDialogsTest, AParameterFileSavedWithoutExtensionIsListedByLoad) {
    form->Chooser().Select(100);
    Visit save;
    VisitNextFileDialog(save, QStringLiteral("saved"));
    ClickLabel(form->ParamPanel().icons[3]);
    ASSERT_TRUE(save.seen);
    EXPECT_EQ(save.title, "Save Parameters");
    EXPECT_EQ(save.listed, QStringList{"d.tqk"});
    EXPECT_EQ(messages, QStringList{"Parameters saved successfully!"});
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("saved.tqk")));

    Visit load;
    VisitNextFileDialog(load);
    ClickLabel(form->ParamPanel().icons[2]);
    ASSERT_TRUE(load.seen);
    EXPECT_EQ(load.listed, (QStringList{"d.tqk", "saved.tqk"}));
}

} // namespace
} // namespace tq
