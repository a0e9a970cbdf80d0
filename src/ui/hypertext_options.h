// The dialog `HypertextOptions` ("Hypertext options"): the colour and
// underlining of each hypertext text type and whether dead identifiers are
// struck out. It works on its own copy of the colours; OK copies them back,
// writes them to the settings, sets the Tag to "OK" and hides the dialog.
//
// Opened modally by the main window's Options menu and by the viewer's
// "&Options..." (through RunHypertextOptions).
#pragma once

#include <QDialog>
#include <QString>

#include "persistence/settings.h"
#include "ui/hypertext_model.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace korvalin {

class HypertextOptions : public QDialog {
  Q_OBJECT

 public:
  // `colors`: the colours in use, updated on OK.
  HypertextOptions(QWidget* parent, HypertextColors& colors, Settings settings);

  const HypertextColors& Working() const { return working_; }
  int SelectedType() const;
  void SelectType(int type);
  // A press on colour cell n (row * 8 + column).
  void ChooseColor(int n);
  void SetUnderlined(bool on);
  void SetStrikeOut(bool on);
  void ToDefault();
  void Normalize();
  void Ok();
  QString Tag() const { return tag_; }

  QListWidget* TypeList() const { return type_list_; }
  QWidget* ForeColorList() const { return fore_color_list_; }
  QCheckBox* Underlined() const { return underlined_; }
  QCheckBox* StrikeOut() const { return strike_out_; }
  QLabel* SampleLabel() const { return sample_label_; }
  QWidget* SamplePic() const { return sample_pic_; }

 private:
  void ShowSelected();

  HypertextColors& colors_;
  HypertextColors working_;
  Settings settings_;
  QString tag_;
  bool filling_ = false;

  QListWidget* type_list_ = nullptr;
  QWidget* fore_color_list_ = nullptr;
  QCheckBox* underlined_ = nullptr;
  QCheckBox* strike_out_ = nullptr;
  QLabel* sample_label_ = nullptr;
  QWidget* sample_pic_ = nullptr;
};

// Runs the dialog modally over `colors`. True when it was closed with OK
// (the colours are then updated and saved).
bool RunHypertextOptions(QWidget* parent, HypertextColors& colors, const Settings& settings);

// The palette colour of a type as a Qt colour, and the font of a run.
QColor TextTypeColor(const HypertextColors& c, int type);

}  // namespace korvalin
