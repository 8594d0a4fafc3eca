#include "qtview/views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "kit/ui/application.h"
#include "kit/ui/form.h"
#include "qtview/convert.h"
#include "qtview/form_view.h"
#include "qtview/pictures.h"
#include "qtview/tool_glyphs.h"
#include "qtview/widgets.h"

namespace qtview {

namespace {
// Captions keep '&' for the accelerator where Qt draws one (buttons); a label
// without a buddy would show it, so there it is dropped ("&&" stays "&").
QString WithoutAccelerator(const std::string& caption) {
  QString out;
  const QString in = Q(caption);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == u'&') {
      if (i + 1 < in.size() && in[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += in[i];
  }
  return out;
}
// A disabled box or label still shows a value the operator reads (the order
// fixed by the host, its product and lot): darker than the style's faint grey,
// on the greyed background that tells it cannot be changed.
void ReadableWhenDisabled(QWidget* w) {
  QPalette p = w->palette();
  const QColor text(0x60, 0x60, 0x60);
  p.setColor(QPalette::Disabled, QPalette::Text, text);
  p.setColor(QPalette::Disabled, QPalette::WindowText, text);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, text);
  // Nor a selection bar: a box disabled with its container keeps its own.
  p.setColor(QPalette::Disabled, QPalette::Highlight, p.color(QPalette::Disabled, QPalette::Base));
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, text);
  w->setPalette(p);
}

}  // namespace

// ---- panel

PanelView::PanelView(FormView& form, kit::Control& c, QWidget* parent)
    : ControlView(form, c, new PanelWidget(parent)) {
  panel_ = static_cast<PanelWidget*>(widget());
}

void PanelView::Sync(kit::Property what) {
  if (what == kit::Property::Caption) panel_->SetCaption(WithoutAccelerator(control().Caption()));
  if (what == kit::Property::Color) {
    panel_->SetBackground(control().GetColor() == kit::clDefault ? QColor()
                                                                  : ToQColor(control().GetColor(), panel_->palette()));
    return;
  }
  ControlView::Sync(what);
}

// ---- label

LabelView::LabelView(FormView& form, kit::Label& c, QWidget* parent) : ControlView(form, c, new QLabel(parent)) {
  label_ = static_cast<QLabel*>(widget());
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ReadableWhenDisabled(label_);
}

void LabelView::Sync(kit::Property what) {
  if (what == kit::Property::Caption) {
    const bool wrap = static_cast<kit::Label&>(control()).WordWrap();
    label_->setWordWrap(wrap);
    label_->setText(WithoutAccelerator(control().Caption()));
  }
  ControlView::Sync(what);
}

// ---- buttons

ButtonView::ButtonView(FormView& form, kit::Control& c, QAbstractButton* button) : ControlView(form, c, button) {
  button_ = button;
  QObject::connect(button_, &QAbstractButton::clicked, button_, [this] { Clicked(); });
}

void ButtonView::Sync(kit::Property what) {
  auto* tool = qobject_cast<QToolButton*>(button_);
  if (what == kit::Property::Caption || what == kit::Property::Picture || what == kit::Property::Hint) {
    QString text = Q(control().Caption());
    QPixmap glyph;
    if (auto* flat = dynamic_cast<kit::TButtonFlat*>(&control())) {
      glyph = Picture(Q(flat->Glyph()));
      // The standard commands have their pictures by button name.
      if (glyph.isNull()) glyph = Picture(DefaultGlyphName(Q(flat->Name())));
    }
    if (tool && glyph.isNull()) {
      const QString hint = Q(control().Hint());
      const int size = qMax(8, qMin(22, control().Height() - 4));
      if (text.isEmpty() && hint.isEmpty()) {
        // A lookup button: the platform's ellipsis.
        text = QStringLiteral("...");
      } else if (text.isEmpty() ||
                 button_->fontMetrics().horizontalAdvance(WithoutAccelerator(control().Caption())) + 8 > control().Width()) {
        // No picture and no room for the caption: its initials in a tile,
        // the full text as tool tip.
        glyph = LetterGlyph(text.isEmpty() ? hint : WithoutAccelerator(control().Caption()), size);
        if (hint.isEmpty()) button_->setToolTip(WithoutAccelerator(control().Caption()));
        text.clear();
      }
    }
    if (tool && !glyph.isNull() && !text.isEmpty() &&
        button_->fontMetrics().horizontalAdvance(WithoutAccelerator(control().Caption())) + glyph.width() + 14 >
            control().Width()) {
      // A picture and no room for the caption beside it: the picture alone,
      // the caption as tool tip unless the hint says more.
      if (control().Hint().empty()) button_->setToolTip(WithoutAccelerator(control().Caption()));
      text.clear();
    }
    button_->setText(text);
    button_->setIcon(glyph.isNull() ? QIcon() : QIcon(glyph));
    if (!glyph.isNull()) button_->setIconSize(glyph.size());
    if (tool) {
      tool->setToolButtonStyle(glyph.isNull()  ? Qt::ToolButtonTextOnly
                               : text.isEmpty() ? Qt::ToolButtonIconOnly
                                                : Qt::ToolButtonTextBesideIcon);
    }
  }
  ControlView::Sync(what);
}

std::unique_ptr<ControlView> MakeFlatButtonView(FormView& form, kit::TButtonFlat& c, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  // A flat button never takes the focus: the record commands look at the
  // control that had it.
  b->setFocusPolicy(Qt::NoFocus);
  return std::make_unique<ButtonView>(form, c, b);
}

std::unique_ptr<ControlView> MakePushButtonView(FormView& form, kit::Button& c, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setAutoDefault(false);
  b->setDefault(c.Default());
  return std::make_unique<ButtonView>(form, c, b);
}

// ---- check box

CheckBoxView::CheckBoxView(FormView& form, kit::CheckBox& c, QWidget* parent)
    : ControlView(form, c, new QCheckBox(parent)) {
  box_ = static_cast<QCheckBox*>(widget());
  QObject::connect(box_, &QCheckBox::clicked, box_, [this] {
    Clicked();
    // Qt has toggled the box already; the kit's state is the one shown.
    Sync(kit::Property::Checked);
  });
}

void CheckBoxView::Sync(kit::Property what) {
  if (what == kit::Property::Caption) box_->setText(Q(control().Caption()));
  if (what == kit::Property::Checked) box_->setChecked(static_cast<kit::CheckBox&>(control()).Checked());
  ControlView::Sync(what);
}

// ---- image

ImageView::ImageView(FormView& form, kit::Image& c, QWidget* parent) : ControlView(form, c, new QLabel(parent)) {
  label_ = static_cast<QLabel*>(widget());
  label_->setAlignment(Qt::AlignCenter);
}

void ImageView::Sync(kit::Property what) {
  if (what == kit::Property::Picture) label_->setPixmap(Picture(Q(static_cast<kit::Image&>(control()).Picture())));
  ControlView::Sync(what);
}

// ---- gauge

GaugeView::GaugeView(FormView& form, kit::Gauge& c, QWidget* parent)
    : ControlView(form, c, new QProgressBar(parent)) {
  bar_ = static_cast<QProgressBar*>(widget());
  bar_->setFormat(QStringLiteral("%p%"));
  bar_->setAlignment(Qt::AlignCenter);
}

void GaugeView::Sync(kit::Property what) {
  if (what == kit::Property::Position) {
    auto& g = static_cast<kit::Gauge&>(control());
    bar_->setRange(g.MinValue(), g.MaxValue());
    bar_->setValue(g.Progress());
  }
  ControlView::Sync(what);
}

// ---- animation

AnimateView::AnimateView(FormView& form, kit::Animate& c, QWidget* parent)
    : ControlView(form, c, new SpinnerWidget(parent)) {
  spinner_ = static_cast<SpinnerWidget*>(widget());
}

void AnimateView::Sync(kit::Property what) {
  if (what == kit::Property::Active) spinner_->SetRunning(static_cast<kit::Animate&>(control()).Active());
  ControlView::Sync(what);
}

// ---- splitter

SplitterView::SplitterView(FormView& form, kit::Control& c, QWidget* parent) : ControlView(form, c, new QFrame(parent)) {
  auto* f = static_cast<QFrame*>(widget());
  f->setFrameStyle(QFrame::Panel | QFrame::Raised);
}

// ---- edits

EditView::EditView(FormView& form, kit::Edit& c, QWidget* parent) : ControlView(form, c, new QLineEdit(parent)) {
  line_ = static_cast<QLineEdit*>(widget());
  // The kit edits the text; the box only shows it.
  line_->setContextMenuPolicy(Qt::NoContextMenu);
  line_->setDragEnabled(false);
  line_->setAcceptDrops(false);
  ReadableWhenDisabled(line_);
  if (dynamic_cast<kit::TNumberEdit*>(&c)) line_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void EditView::Sync(kit::Property what) {
  auto& e = static_cast<kit::Edit&>(control());
  switch (what) {
    case kit::Property::Text:
    case kit::Property::Mask:
    case kit::Property::Focus: {
      const QString text = Q(e.DisplayText());
      if (line_->text() != text) line_->setText(text);
      line_->setEchoMode(e.PasswordChar() != 0 ? QLineEdit::Password : QLineEdit::Normal);
      if (e.SelectedAll() && !text.isEmpty() && e.Enabled()) {
        line_->selectAll();
      } else {
        line_->deselect();
        line_->setCursorPosition(static_cast<int>(text.size()));
      }
      break;
    }
    case kit::Property::ReadOnly: line_->setReadOnly(e.ReadOnly()); break;
    case kit::Property::Enabled:
      // A box that cannot be used shows no selection (a dark bar over its text).
      if (!e.Enabled()) line_->deselect();
      break;
    default: break;
  }
  ControlView::Sync(what);
}

// ---- combo box

ComboView::ComboView(FormView& form, kit::ComboBox& c, QWidget* parent) : ControlView(form, c, new QComboBox(parent)) {
  combo_ = static_cast<QComboBox*>(widget());
  combo_->setEditable(c.Style() == kit::ComboStyle::DropDown);
  ReadableWhenDisabled(combo_);
  if (combo_->lineEdit()) {
    combo_->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    form.Watch(combo_->lineEdit(), this);
  }
  QObject::connect(combo_, qOverload<int>(&QComboBox::activated), combo_, [this](int index) {
    if (filling_) return;
    app().SelectItem(static_cast<kit::ComboBox&>(control()), index);
    Sync(kit::Property::ItemIndex);
  });
}

void ComboView::Sync(kit::Property what) {
  auto& c = static_cast<kit::ComboBox&>(control());
  filling_ = true;
  switch (what) {
    case kit::Property::Items: {
      combo_->clear();
      for (const auto& item : c.Items()) combo_->addItem(Q(item));
      combo_->setCurrentIndex(c.ItemIndex());
      if (combo_->isEditable()) combo_->setEditText(Q(c.DisplayText()));
      break;
    }
    case kit::Property::ItemIndex:
    case kit::Property::Text:
      combo_->setCurrentIndex(c.ItemIndex());
      if (combo_->isEditable()) combo_->setEditText(Q(c.DisplayText()));
      break;
    default: break;
  }
  filling_ = false;
  ControlView::Sync(what);
}

// ---- pages

PageControlView::PageControlView(FormView& form, kit::PageControl& c, QWidget* parent)
    : ControlView(form, c, new QTabWidget(parent)) {
  tabs_ = static_cast<QTabWidget*>(widget());
  tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
  QObject::connect(tabs_, &QTabWidget::currentChanged, tabs_, [this](int index) {
    if (syncing_) return;
    auto& pc = static_cast<kit::PageControl&>(control());
    QWidget* page = tabs_->widget(index);
    for (int i = 0; i < pc.PageCount(); ++i) {
      kit::TabSheet* sheet = pc.Page(i);
      if (this->form().WidgetOf(*sheet) == page && pc.ActivePage() != sheet) app().SelectPage(pc, *sheet);
    }
    // A refused change shows the page the kit kept.
    SyncPages();
  });
}

void PageControlView::SyncPages() {
  auto& pc = static_cast<kit::PageControl&>(control());
  syncing_ = true;
  for (int i = 0; i < pc.PageCount(); ++i) {
    kit::TabSheet* sheet = pc.Page(i);
    QWidget* page = form().WidgetOf(*sheet);
    const int index = page ? tabs_->indexOf(page) : -1;
    if (index < 0) continue;
    tabs_->setTabText(index, Q(sheet->Caption()));
    // A hidden tab only hides the tab: the active page still shows its
    // controls, so Qt keeps that tab and the bar goes instead.
    tabs_->setTabVisible(index, sheet->TabVisible() || pc.ActivePage() == sheet);
    if (pc.ActivePage() == sheet) tabs_->setCurrentIndex(index);
  }
  bool any_tab = false;
  for (int i = 0; i < pc.PageCount(); ++i) any_tab = any_tab || pc.Page(i)->TabVisible();
  tabs_->tabBar()->setVisible(any_tab);
  syncing_ = false;
}

void PageControlView::Sync(kit::Property what) {
  if (what == kit::Property::ActivePage || what == kit::Property::Children) SyncPages();
  ControlView::Sync(what);
}

TabSheetView::TabSheetView(FormView& form, kit::TabSheet& c, PageControlView* pages)
    : ControlView(form, c, new QWidget), pages_(pages) {
  pages_->tabs()->addTab(widget(), Q(c.Caption()));
}

void TabSheetView::Sync(kit::Property what) {
  if (what == kit::Property::Caption || what == kit::Property::TabVisible || what == kit::Property::Visible) {
    pages_->SyncPages();
    return;
  }
  ControlView::Sync(what);
}

// ---- unknown

UnknownView::UnknownView(FormView& form, kit::Control& c, QWidget* parent) : ControlView(form, c, new QLabel(parent)) {
  auto* l = static_cast<QLabel*>(widget());
  l->setText(QStringLiteral("%1 %2").arg(QString::fromLatin1(c.ClassName()), Q(c.Name())));
  l->setFrameStyle(QFrame::Box | QFrame::Plain);
  l->setAlignment(Qt::AlignCenter);
}

}  // namespace qtview
