#pragma once
// TBtnPesquisa: the lookup button beside a code edit. Clicking it raises
// OnBeforePesq (the handler fills the list's dataset and may cancel), shows
// the pick list over DataSource with the caption "title|text for an empty
// list" (Pesquisa::Pesquisar), and, when a row was chosen, raises
// OnAfterPesq with that row current in the list's dataset.
//
// Like the flat tool-bar buttons it never takes the focus. Owned by its
// parent; the data source is not owned. Single-threaded.

#include <functional>
#include <string>

#include "kit/ui/controls.h"

namespace kit {

class DataSource;

class TBtnPesquisa : public TButtonFlat {
 public:
  explicit TBtnPesquisa(std::string name) : TButtonFlat(std::move(name)) {}
  const char* ClassName() const override { return "TBtnPesquisa"; }

  DataSource* GetDataSource() const { return source_; }
  void SetDataSource(DataSource* s) { source_ = s; }
  // "title|text for an empty list".
  const std::string& PesqCaption() const { return pesq_caption_; }
  void SetPesqCaption(std::string c) { pesq_caption_ = std::move(c); }
  // The list offers the search box (Pesquisar_Plus).
  bool Plus() const { return plus_; }
  void SetPlus(bool p) { plus_ = p; }

  void Click() override;
  // Whether the last click ended with a row chosen.
  bool LastChosen() const { return last_chosen_; }

  std::function<void(bool& cancel)> OnBeforePesq;
  std::function<void()> OnAfterPesq;

 private:
  DataSource* source_ = nullptr;
  std::string pesq_caption_;
  bool plus_ = false;
  bool last_chosen_ = false;
};

}  // namespace kit
