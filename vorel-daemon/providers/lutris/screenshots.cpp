#include "vorel-daemon/providers/lutris/screenshots.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <climits>
#include <memory>

namespace vorel::daemon::providers::lutris {

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct ObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// The CSS selector "#screenshots a": every <a> below any element with that id, each once, in
// document order (XPath node-sets are kept in document order without duplicates).
constexpr const char* kLinks = "//*[@id='screenshots']//a";

}  // namespace

std::vector<std::string> screenshot_links(std::string_view html) {
    std::vector<std::string> links;
    if (html.empty() || html.size() > static_cast<std::size_t>(INT_MAX))
        return links;
    std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
        html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!doc)
        return links;
    std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(doc.get()));
    if (!context)
        return links;
    std::unique_ptr<xmlXPathObject, ObjectFree> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(kLinks), context.get()));
    if (!found || !found->nodesetval)
        return links;
    const xmlNodeSet* nodes = found->nodesetval;
    for (int i = 0; i < nodes->nodeNr && links.size() < kMaxScreenshots; ++i) {
        xmlNode* node = nodes->nodeTab[i];
        if (node->type != XML_ELEMENT_NODE || !xmlHasProp(node, BAD_CAST "href"))
            continue;
        std::unique_ptr<xmlChar, XmlFree> href(xmlGetProp(node, BAD_CAST "href"));
        std::string address = href ? reinterpret_cast<const char*>(href.get()) : "";
        if (address.starts_with("//"))
            address = "https:" + address;
        links.push_back(std::move(address));
    }
    return links;
}

}  // namespace vorel::daemon::providers::lutris
