#include "outlets/outlet_call.h"

#include "formats/call_json.h"
#include "text/label_code.h"

namespace kalmir {

TCallFields TOutletCall::Fields() const {
  TCallFields fields;
  fields.Number = Number;
  fields.Category = Category;
  fields.Date = Date;
  fields.Time = Time;
  if (!Comment.empty()) fields.Comment = Comment;
  fields.Line = Line;
  return fields;
}

std::string OutletCallJson(const TOutletCall& call) {
  // The object every consumer parses, and "late" after its keys.
  std::string json = CallJson(call.Fields(), call.Today);
  json.pop_back();  // the object's closing brace
  json += call.Late ? ",\"late\":true" : ",\"late\":false";
  if (call.Record >= 0) {
    // The label code, digits and ':' need no escape in a JSON string.
    json += ",\"id\":\"" + text::LabelCode(call.Line) + ":" + std::to_string(call.LogStamp) + ":" +
            std::to_string(call.Record) + "\"";
  }
  json += '}';
  return json;
}

}  // namespace kalmir
