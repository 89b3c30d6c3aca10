#include "vorel-frontend/pages/detail/detail_assembly.h"

namespace vorel::frontend::detail {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}
QString q(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

// Full Unicode lower-casing.
QString lower(const QString& text) {
    return text.toLower();
}

QString before_semicolon(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char(';'));
    return at < 0 ? text : text.left(at);
}

const Package* first_of(const Matches& matches) {
    if (matches.flatpak)
        return &*matches.flatpak;
    if (matches.native)
        return &*matches.native;
    if (matches.lutris)
        return &*matches.lutris;
    return nullptr;
}

std::vector<QString> to_texts(const std::vector<std::string>& list) {
    std::vector<QString> texts;
    texts.reserve(list.size());
    for (const std::string& text : list)
        texts.push_back(q(text));
    return texts;
}

}  // namespace

QString search_term(const QString& requested_id,
                    const std::optional<catalogue::AppStreamEntry>& entry) {
    if (entry)
        return q(entry->name);
    return before_semicolon(requested_id);
}

Matches match_packages(const std::vector<Package>& candidates, const QString& requested_id,
                       const QString& term) {
    const QString requested_lower = lower(requested_id);
    const QString term_lower = lower(term);
    Matches matches;
    for (const Package& package : candidates) {
        const QString id = q(package.id);
        const bool name_matches = lower(q(package.name)) == term_lower;
        switch (package.provider) {
            case Provider::Flatpak:
                if (!matches.flatpak &&
                    (id == requested_id || lower(id) == requested_lower || name_matches))
                    matches.flatpak = package;
                break;
            case Provider::Distrobox:
                if (!matches.native && (lower(before_semicolon(id)) == term_lower || name_matches))
                    matches.native = package;
                break;
            case Provider::Lutris:
                if (!matches.lutris && (id == requested_id || name_matches))
                    matches.lutris = package;
                break;
            case Provider::AppImage:
                break;
        }
    }
    return matches;
}

Verification verification_for(const Matches& matches) {
    if (!matches.flatpak)
        return Verification::NotVerified;
    const std::string remote = matches.flatpak->remote.value_or(std::string());
    if (remote == "flathub")
        return Verification::AskFlathub;
    if (remote == "quenbyos")
        return Verification::Trusted;
    return Verification::NotVerified;
}

DetailPlan assemble_detail(const QString& requested_id,
                           const std::optional<catalogue::AppStreamEntry>& entry,
                           const QString& term, const Matches& matches,
                           const std::vector<Package>& installed) {
    DetailPlan plan;
    AppDetailData& d = plan.data;
    const Package* first = first_of(matches);

    if (first)
        d.name = q(first->name);
    else if (entry)
        d.name = q(entry->name);
    else
        d.name = term;

    if (entry) {
        const QString id = q(entry->id);
        d.short_name = id.mid(id.lastIndexOf(QLatin1Char('.')) + 1);
    } else if (matches.flatpak) {
        d.short_name = q(matches.flatpak->name);
    } else {
        d.short_name = term;
    }

    if (entry)
        d.summary = q(entry->summary);

    if (matches.flatpak) {
        // The Flatpak page shows the catalogue's summary; the daemon's text would repeat it.
    } else if (matches.native) {
        d.description = q(matches.native->description);
    } else if (matches.lutris) {
        d.description = q(matches.lutris->description);
    } else if (entry) {
        d.description = q(entry->summary);
    }

    if (first)
        d.version = q(first->version);

    if (entry) {
        d.license = q(entry->license);
        d.homepage = q(entry->homepage);
        d.age_rating = q(entry->age_rating);
    }

    if (matches.flatpak)
        d.flatpak_id = q(matches.flatpak->id);
    else if (requested_id.contains(QLatin1Char('.')) && !requested_id.contains(QLatin1Char(';')))
        d.flatpak_id = requested_id;
    if (matches.native)
        d.native_id = q(matches.native->id);
    if (matches.lutris)
        d.lutris_id = q(matches.lutris->id);

    d.flatpak_installed = matches.flatpak && matches.flatpak->installed;
    if (!d.flatpak_installed) {
        for (const Package& package : installed) {
            if (package.provider == Provider::Flatpak && q(package.id) == d.flatpak_id) {
                d.flatpak_installed = true;
                break;
            }
        }
    }
    d.native_installed = matches.native && matches.native->installed;
    d.lutris_installed = matches.lutris && matches.lutris->installed;
    d.installed = d.flatpak_installed || d.native_installed || d.lutris_installed;

    // Screenshots prefer Lutris over Native, unlike the texts.
    if (matches.flatpak)
        plan.screenshots = to_texts(matches.flatpak->screenshots);
    else if (matches.lutris)
        plan.screenshots = to_texts(matches.lutris->screenshots);
    else if (matches.native)
        plan.screenshots = to_texts(matches.native->screenshots);
    return plan;
}

}  // namespace vorel::frontend::detail
