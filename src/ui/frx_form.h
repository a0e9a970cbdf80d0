// The picture list window `FRXForm`: every picture of one FRX file that the
// owning form's description refers to (control, property, kind and size),
// and the selected picture. Opened, not modal, for the details of a file
// whose extension is frx.
//
// The listing and the temporary picture files belong to utilities/frx.h;
// the window shows the rows and loads the selected picture's file. One
// window per main window; closing it only hides it, and its temporary files
// stay until the next listing (or the program's end).
#pragma once

#include <QMainWindow>

#include "engine/tables.h"
#include "utilities/frx.h"

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace korvalin {

class FrxForm;

// ShowPictures: lists the pictures of the FRX file `file` (an index of the
// file table) in `owner`'s picture list window and shows it.
FrxForm* ShowFrxForm(QWidget* owner, const Analysis& a, int32_t file);

class FrxForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit FrxForm(QWidget* owner);
  ~FrxForm() override;

  void ShowPictures(const Analysis& a, int32_t file);
  // Shows picture `number` (1-based) in Pict; a picture that cannot be
  // loaded leaves Pict as it was.
  void ShowPicture(int number);

  const PictureListing& Listing() const { return listing_; }
  const PictureFiles& Files() const { return files_; }
  QListWidget* PictureList() const { return picture_list_; }
  QLabel* Pict() const { return pict_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Host;
  void LayoutControls();

  Host* host_ = nullptr;
  PictureFiles files_;
  PictureListing listing_;
  QListWidget* picture_list_ = nullptr;
  QScrollArea* pict_area_ = nullptr;
  QLabel* pict_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace korvalin
