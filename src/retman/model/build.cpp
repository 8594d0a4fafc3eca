/*
 * Turns a layout table into live dataset fields: MakeDataSet creates the named dataset and hands
 * it to DefineFields, which adds the fields in table order and then sets the index.
 */
#include "retman/model/build.h"

#include <string>

namespace retman::model {

void DefineFields(kit::ClientDataSet& ds, const DataSetLayout& layout) {
  for (const FieldLayout& f : layout.fields) {
    kit::FieldDef def;
    def.name = std::string(f.name);
    def.type = f.type;
    def.size = f.size;
    def.label = std::string(f.label);
    def.hidden = f.hidden;
    def.read_only = f.read_only;
    def.required = f.required;
    // The kind of field is fixed when it is added; the setters below only adjust its look and
    // rules.
    kit::Field& field = f.calculated ? ds.AddCalcField(def) : ds.AddField(def);
    if (!f.label.empty()) field.SetDisplayLabel(std::string(f.label));
    field.SetVisible(!f.hidden);
    field.SetReadOnly(f.read_only);
    field.SetRequired(f.required);
    if (!f.display_format.empty()) field.SetDisplayFormat(std::string(f.display_format));
    if (!f.edit_format.empty()) field.SetEditFormat(std::string(f.edit_format));
    // Zero means no width was given, so the field keeps the width it was created with.
    if (f.display_width > 0) field.SetDisplayWidth(f.display_width);
  }
  if (!layout.index_field_names.empty()) ds.SetIndexFieldNames(std::string(layout.index_field_names));
}

std::unique_ptr<kit::ClientDataSet> MakeDataSet(const DataSetLayout& layout) {
  auto ds = std::make_unique<kit::ClientDataSet>(std::string(layout.name));
  DefineFields(*ds, layout);
  return ds;
}

}  // namespace retman::model
