/*
 * Checks how a tool place is split into dialog fields and joined again, and how the dialog treats
 * the place while it is open. Signs in the stored numbers carry extra flags, which the conversion
 * separates from the magnitudes. The modal cases register their callback first and then call
 * Execute, which reports whether the dialog was accepted.
 */
#include "config_editor/Fplaceed.h"
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <gtest/gtest.h>
#include "ConfigTest.h"
#include "config_editor/Ftooled.h"
#include "editor/FormelField.h"

using namespace kl;
using namespace kl::test;

namespace {
using PlaceEditTest = ConfigFixture;
}  // namespace

// The sign of Direction holds the rotating flag and that of Transmission the switched turn: -3
// becomes code 3 with Rotating set.
TEST_F(PlaceEditTest, RotatingDirectionAndSwitchedTransmissionRoundTrip) {
  TPlaceDef& p = *Demo().GetPlace(1);
  p.Direction = -3;
  p.Transmission = -2;
  TPlaceFields f = PlaceToFields(p);
  EXPECT_EQ(f.DirCode, 3);
  EXPECT_TRUE(f.Rotating);
  EXPECT_EQ(double(f.Transmission), 2);
  EXPECT_TRUE(f.SwitchTurn);
  FieldsToPlace(f, p);
  EXPECT_EQ(p.Direction, -3);
  EXPECT_EQ(double(p.Transmission), -2);
  f.Rotating = false;
  FieldsToPlace(f, p);
  EXPECT_EQ(p.Direction, 3);
  // Zero has no sign, so a rotating flag combined with direction 0 is lost and plain 0 is stored.
  f.DirCode = 0;
  f.Rotating = true;
  FieldsToPlace(f, p);
  EXPECT_EQ(p.Direction, 0);
}

// A number equal to that of the head is stored as 0, meaning inherited. Any other, here 40 higher,
// is stored as it is.
TEST_F(PlaceEditTest, ToolPlaceNumberOfTheHeadIsStoredAsInherited) {
  TPlaceDef& p = *Demo().GetPlace(1);
  THeadDef* h = p.GetHead();
  ASSERT_NE(h, nullptr);
  TPlaceFields f = PlaceToFields(p);
  f.ToolplaceNr = h->GetToolPlaceNr();
  FieldsToPlace(f, p);
  EXPECT_EQ(p.StoredToolPlaceNr(), 0);
  f.ToolplaceNr = h->GetToolPlaceNr() + 40;
  FieldsToPlace(f, p);
  EXPECT_EQ(p.StoredToolPlaceNr(), h->GetToolPlaceNr() + 40);
}

TEST_F(PlaceEditTest, DialogShowsDirectionOffsetAndDustHood) {
  TPlaceDef& p = *Demo().GetPlace(1);
  p.Direction = -3;
  p.PosDustControl = -1;
  TPlaceEdit dlg;
  dlg.Load(&p);
  EXPECT_TRUE(dlg.FldDir(3)->isChecked());
  EXPECT_TRUE(dlg.FldRotating()->isChecked());
  EXPECT_EQ(dlg.FldPosExhauster()->currentText().toStdString(), "<dynamic>");
  EXPECT_EQ(double(PlaceCOffset(30, 2)), -120);
  SetNumFieldValue(dlg.Field("FldRotation"), 30);
  // The click recomputes the C offset from rotation 30 and direction 2, giving the same -120 as
  // PlaceCOffset.
  dlg.DirectionClick(2);
  EXPECT_EQ(double(NumFieldValue(dlg.Field("FldOffsetC"))), -120);
  dlg.DirectionClick(0);
  EXPECT_FALSE(dlg.FldRotating()->isEnabled());
  EXPECT_EQ(dlg.Fields().DirCode, 0);
}

// Leaving the head field writes the new number into the place while the dialog is still open.
// Cancel therefore has to put the old number back.
TEST_F(PlaceEditTest, CancelGivesBackAHeadNumberTakenOverByTheField) {
  TPlaceDef& p = *Demo().GetPlace(1);
  const Integer head = p.HeadNr;
  // Picks a head that surely differs from the current one, otherwise a missing restore would go
  // unnoticed.
  const Integer other = head == 1 ? 2 : 1;
  TPlaceEdit dlg;
  WhenModal([&](QWidget*) {
    SetNumFieldValue(dlg.Field("FldAggregate"), other);
    dlg.FldAggregateExit();
    EXPECT_EQ(p.HeadNr, other);
    dlg.reject();
  });
  EXPECT_FALSE(dlg.Execute(&p));
  EXPECT_EQ(p.HeadNr, head);
  // OK keeps the new head.
  WhenModal([&](QWidget*) {
    SetNumFieldValue(dlg.Field("FldAggregate"), other);
    dlg.FldAggregateExit();
    dlg.accept();
  });
  EXPECT_TRUE(dlg.Execute(&p));
  EXPECT_EQ(p.HeadNr, other);
}
