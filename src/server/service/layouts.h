#pragma once
// The layouts of the data packets the server answers with, each named after
// the screen dataset that loads it, with that dataset's field names, types and
// widths in its order.

#include "server/service/packets.h"

namespace server::layouts {

extern const Layout kParamMaf;
extern const Layout kParaman;
extern const Layout kParamFilial;
extern const Layout kParamEstoque;
extern const Layout kPermissoes;
extern const Layout kOrdProd;
extern const Layout kInsuPrev;       // 33 fields
extern const Layout kLotItRetiEst;   // 27 fields
extern const Layout kEvolEstq;
extern const Layout kOrdProdPed;
extern const Layout kVerifEvol;
extern const Layout kEtapaProd;
extern const Layout kProduto;
extern const Layout kOperador;
extern const Layout kParamImpEst;

}  // namespace server::layouts
