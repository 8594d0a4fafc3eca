/*
 * Runs one lookup per click, clearing the previous outcome first, so a cancelled click or one
 * without a source leaves LastChosen false.
 */
#include "kit/ui/lookup_button.h"

#include "kit/routines/pesquisa.h"

namespace kit {

void TBtnPesquisa::Click() {
  last_chosen_ = false;
  Control::Click();
  bool cancel = false;
  if (OnBeforePesq) OnBeforePesq(cancel);
  if (cancel || !source_) return;
  last_chosen_ = plus_ ? Pesquisa::Pesquisar_Plus(*source_, pesq_caption_, false, true)
                       : Pesquisa::Pesquisar(*source_, pesq_caption_, false, true);
  if (last_chosen_ && OnAfterPesq) OnAfterPesq();
}

}  // namespace kit
