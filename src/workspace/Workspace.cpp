/*
 * Owns the workspace's documents by path key, and the projects that index them, grouped by the
 * root whose load made them. Every change to a document's content keeps one order: find the
 * projects holding it, erase it from their indexes, change it, then insert it again, since an
 * index must not see a held document's path or slab change. A document joins each folder project
 * covering it, else a fall-back project. Projects stay sorted nearest folder first. Closed
 * documents keep their syntax only while among the few most recently parsed.
 */
#include "workspace/Workspace.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>

#include "base/utils.h"
#include "document/DocumentFile.h"
#include "workspace/DocumentLoader.h"
#include "workspace/WorkspaceWalk.h"

namespace fs = std::filesystem;

// Every index read its entries through the old dialect, so each project reindexes.
void Workspace::setDialect(const std::string& path) {
  dialectManager.loadDialect(path);
  ++dialectLoads;
  for (const auto& project : projects) project->index().reindex();
}

void Workspace::loadWorkspace(const std::string& rootUri, const LoadProgress& progress, bool descend) {
  const fs::path root = utils::uriToPath(rootUri);
  const std::string rootKey = utils::pathKey(root);

  // Everything is read before anything is replaced, so that a root that
  // cannot be read leaves the workspace as it was.
  const WorkspaceWalk walk(root, descend);
  // The walk's warnings open the list that replaces warnings at the end.
  std::vector<std::string> skipped = walk.warnings;
  std::vector<std::unique_ptr<KobuProject>> loaded;
  for (const fs::path& projectFolder : walk.projectFolders) {
    loaded.push_back(std::make_unique<KobuProject>(projectFolder, dialectManager));
  }
  std::vector<std::unique_ptr<IndexedDocument>> read;
  // In batches when someone follows the load, so that it hears of each one
  // on this thread; a batch is large enough to keep every core busy.
  const size_t total = walk.documents.size();
  // With progress and 1000 documents, batch is max(256, 50) = 256, so four loads report 256, 512,
  // 768 and 1000; without progress, all documents go in one batch.
  const size_t batch = progress ? std::max<size_t>(256, total / 20) : std::max<size_t>(total, 1);
  for (size_t first = 0; first < total; first += batch) {
    const std::vector<fs::path> paths(walk.documents.begin() + static_cast<std::ptrdiff_t>(first),
                                      walk.documents.begin() + static_cast<std::ptrdiff_t>(std::min(total, first + batch)));
    for (DocumentLoader::Loaded& loadedDocument :
         DocumentLoader::load(paths, std::max(1u, std::thread::hardware_concurrency()))) {
      if (loadedDocument.document) {
        read.push_back(std::move(loadedDocument.document));
      } else {
        skipped.push_back("skipped " + loadedDocument.problem);
      }
    }
    if (progress) progress(std::min(total, first + batch), total);
  }

  // The earlier load of this root goes, and with it every document that only
  // its projects held.
  std::vector<IndexedDocument*> released;
  if (const auto earlier = projectsByRoot.find(rootKey); earlier != projectsByRoot.end()) {
    std::erase_if(projects, [&](const std::unique_ptr<KobuProject>& project) {
      if (std::find(earlier->second.begin(), earlier->second.end(), project.get()) == earlier->second.end()) {
        return false;
      }
      for (const IndexedDocument* document : project->index().documents()) {
        // An index lists its documents as const, while the workspace owns them and may change
        // them.
        released.push_back(const_cast<IndexedDocument*>(document));
      }
      return true;
    });
    projectsByRoot.erase(earlier);
  }

  auto fallBack = std::make_unique<KobuProject>(std::nullopt, dialectManager);
  for (std::unique_ptr<IndexedDocument>& document : read) {
    // A document already held, by another root's projects or an editor, stays the same object so
    // pointers to it stay valid; the fresh read only gives content.
    IndexedDocument* held = getDocument(utils::pathKey(document->path()));
    const std::vector<KobuProject*> holders = held == nullptr ? std::vector<KobuProject*>{} : projectsHolding(*held);
    if (held == nullptr) {
      held = document.get();
      documents.emplace(utils::pathKey(held->path()), std::move(document));
    } else if (!held->open) {
      // Projects of other roots hold it too: they see what the disk holds
      // now. An open document keeps its editor's buffer.
      for (KobuProject* project : holders) project->index().erase(*held);
      held->takeContentOf(*document);
      for (KobuProject* project : holders) project->index().insert(*held);
    }
    bool covered = false;
    // Nested folder projects may each take the document; the fall-back takes it only when no new
    // folder project covers it and no other root's project holds it.
    for (const auto& project : loaded) {
      if (project->covers(held->path())) {
        project->index().insert(*held);
        covered = true;
      }
    }
    if (!covered && holders.empty()) fallBack->index().insert(*held);
  }
  // Kept even when empty, so fallBackFor finds this root's fall-back for documents placed later.
  loaded.push_back(std::move(fallBack));

  for (auto& project : loaded) addProject(std::move(project), rootKey);
  // Nested projects held some documents twice.
  std::sort(released.begin(), released.end());
  released.erase(std::unique(released.begin(), released.end()), released.end());
  for (IndexedDocument* document : released) {
    // This must follow addProject: a released document that a new project now holds survives, any
    // other is freed.
    if (projectsHolding(*document).empty()) documents.erase(utils::pathKey(document->path()));
  }
  // Moved to the end, so rootKeyOf tries it after the roots loaded earlier.
  workspaceRoots.erase(std::remove(workspaceRoots.begin(), workspaceRoots.end(), root), workspaceRoots.end());
  workspaceRoots.push_back(root);
  warnings = std::move(skipped);
}

void Workspace::addProject(std::unique_ptr<KobuProject> project, const std::string& rootKey) {
  projectsByRoot[rootKey].push_back(project.get());
  // Folder projects before fall-backs, and a nested folder before the folders
  // that hold it, so that a scan answers with the nearest project.
  const auto position = std::find_if(projects.begin(), projects.end(), [&](const auto& existing) {
    // A fall-back never matches and goes last; a folder goes before the first fall-back or smaller
    // folder, so with /a present, /a/b lands before it.
    if (!project->folder()) return false;
    return !existing->folder() || *existing->folder() < *project->folder();
  });
  projects.insert(position, std::move(project));
}

void Workspace::documentDidChange(const std::string& uri, std::string& text) {
  IndexedDocument* document = getDocumentByUri(uri);
  if (document == nullptr) return;
  const std::vector<KobuProject*> holders = projectsHolding(*document);
  // Indexes erase by the present slab, so this must precede update.
  for (KobuProject* project : holders) project->index().erase(*document);
  document->update(text, parser);
  for (KobuProject* project : holders) project->index().insert(*document);
  // From now on fileChanged leaves it alone until it is closed.
  document->open = true;
}

void Workspace::documentDidEdit(const std::string& uri, const std::vector<TextEdit>& edits) {
  IndexedDocument* document = getDocumentByUri(uri);
  if (document == nullptr) return;
  KobuDocument& text = document->document();
  text.parse(parser);
  // The edits apply to a parsed document, so the syntax a closed document may have dropped is
  // parsed first.
  text.applyEdits(edits, parser);
  // The indexes read the old slab to take the document's entries out.
  const std::vector<KobuProject*> holders = projectsHolding(*document);
  DocumentSlab::Patch patch = document->slabPatch();
  // Only when records outside the spans keep their ordinals can the indexes swap just the spans'
  // entries; otherwise the document is erased and inserted whole.
  const bool inPlace = patch.keepsPlaces();
  // Copied, since the patch is moved into the document below.
  const DocumentSlab::Patch::Span fields = patch.fields;
  const DocumentSlab::Patch::Span inlines = patch.inlines;
  const DocumentSlab::Patch::Span includes = patch.includes;
  for (KobuProject* project : holders) {
    if (inPlace) project->index().eraseSites(*document, fields, inlines, includes);
    else project->index().erase(*document);
  }
  document->applySlabPatch(std::move(patch));
  for (KobuProject* project : holders) {
    if (inPlace) project->index().insertSites(*document, fields, inlines, includes);
    else project->index().insert(*document);
  }
  document->open = true;
}

void Workspace::openDocument(const std::string& uri) {
  const fs::path path = utils::uriToPath(uri);
  // A document already held only becomes open.
  if (IndexedDocument* held = getDocument(utils::pathKey(path))) {
    held->open = true;
    return;
  }
  // With no project loaded there is nowhere to index it.
  if (projects.empty()) return;
  DocumentFile file(path);
  if (file.refused) {
    std::cerr << "Not opened as a document: " << file.problem << std::endl;
    return;
  }
  auto opened = std::make_unique<IndexedDocument>(path, std::move(file.text), parser);
  opened->open = true;
  place(std::move(opened));
}

void Workspace::closeDocument(const std::string& uri) {
  IndexedDocument* document = getDocumentByUri(uri);
  if (document == nullptr) return;
  DocumentFile file(document->path());
  // Once no editor has it the disk decides: a file no longer readable is dropped, else the content
  // goes back to what the disk holds.
  if (!file.read()) {
    unload(document);
    return;
  }
  const std::vector<KobuProject*> holders = projectsHolding(*document);
  for (KobuProject* project : holders) project->index().erase(*document);
  document->update(file.text, parser);
  for (KobuProject* project : holders) project->index().insert(*document);
  document->open = false;
  keepSyntaxOf(*document);
}

void Workspace::place(std::unique_ptr<IndexedDocument> document) {
  IndexedDocument& placed = *document;
  // Whatever document held this path leaves every index and is freed first, so key and indexes end
  // up with the new one only.
  unload(getDocument(utils::pathKey(placed.path())));
  documents.emplace(utils::pathKey(placed.path()), std::move(document));
  bool covered = false;
  for (const auto& project : projects) {
    if (project->covers(placed.path())) {
      project->index().insert(placed);
      covered = true;
    }
  }
  if (!covered) {
    // With no fall-back project at all the document is held but indexed nowhere.
    if (KobuProject* fallBack = fallBackFor(placed.path())) fallBack->index().insert(placed);
  }
}

std::vector<Workspace::Move> Workspace::plannedMoves(const std::vector<std::pair<std::string, std::string>>& renames) const {
  // Every pair is read against the documents as they stand before the call;
  // a bad URI throws before anything is decided.
  std::vector<Move> moves;
  // arrived maps where a move ends to that move, so renaming a.kob to b.kob then b.kob to c.kob
  // makes one move from a to c.
  std::map<std::string, size_t> arrived;
  const auto moveOf = [&](IndexedDocument* document) {
    return std::find_if(moves.begin(), moves.end(), [&](const Move& move) { return move.document == document; });
  };
  for (const auto& [oldUri, newUri] : renames) {
    const fs::path oldPath = utils::uriToPath(oldUri);
    const fs::path newPath = utils::uriToPath(newUri);
    if (!utils::endsWith(oldPath.string(), ".kob")) continue;
    IndexedDocument* document = getDocument(utils::pathKey(oldPath));
    size_t index = moves.size();
    // A held document starts a move the first time a pair names it; otherwise only a path some
    // move ends at can continue.
    if (document != nullptr && moveOf(document) == moves.end()) {
      moves.push_back(Move{document, document->path(), std::nullopt});
    } else if (const auto earlier = arrived.find(utils::pathKey(oldPath)); earlier != arrived.end()) {
      index = earlier->second;
      arrived.erase(earlier);
    } else {
      continue;
    }
    // A name that is no longer a document's unloads it.
    if (utils::endsWith(newPath.string(), ".kob")) {
      moves[index].to = newPath;
      arrived[utils::pathKey(newPath)] = index;
    } else {
      // No destination: the move unloads its document, and the path stays out of arrived.
      moves[index].to.reset();
    }
  }
  return moves;
}

std::vector<std::pair<std::string, std::string>> Workspace::renameFiles(
    const std::vector<std::pair<std::string, std::string>>& renames) {
  // Nothing moves until every pair is read.
  const std::vector<Move> moves = plannedMoves(renames);
  std::vector<std::unique_ptr<IndexedDocument>> moving;
  for (const Move& move : moves) {
    // Every moving document leaves its indexes and the map before any is placed, so swapping a and
    // b never finds one still at the other's path.
    for (KobuProject* project : projectsHolding(*move.document)) project->index().erase(*move.document);
    const auto held = documents.find(utils::pathKey(move.document->path()));
    moving.push_back(std::move(held->second));
    documents.erase(held);
  }
  std::vector<std::pair<std::string, std::string>> renamedPaths;
  for (size_t i = 0; i < moves.size(); ++i) {
    // Its document is freed when moving goes out of scope.
    if (!moves[i].to) continue;
    moving[i]->moveTo(*moves[i].to);
    // place still unloads a held document at the new path that no pair moved.
    place(std::move(moving[i]));
    renamedPaths.emplace_back(moves[i].from.string(), moves[i].to->string());
  }
  return renamedPaths;
}

void Workspace::didDeleteFiles(const std::vector<std::string>& uris) {
  for (const std::string& uri : uris) unload(getDocumentByUri(uri));
}

void Workspace::unloadWorkspace(const std::string& rootUri) {
  const fs::path root = utils::uriToPath(rootUri);
  const auto loaded = projectsByRoot.find(utils::pathKey(root));
  if (loaded == projectsByRoot.end()) return;
  std::vector<IndexedDocument*> released;
  std::erase_if(projects, [&](const std::unique_ptr<KobuProject>& project) {
    if (std::find(loaded->second.begin(), loaded->second.end(), project.get()) == loaded->second.end()) return false;
    for (const IndexedDocument* document : project->index().documents()) {
      released.push_back(const_cast<IndexedDocument*>(document));
    }
    return true;
  });
  projectsByRoot.erase(loaded);
  std::erase(workspaceRoots, root);
  std::sort(released.begin(), released.end());
  released.erase(std::unique(released.begin(), released.end()), released.end());
  for (IndexedDocument* document : released) {
    // This root is already gone from the roots, so rehome finds another root's fall-back for an
    // open document or one under another root, and frees the rest.
    if (projectsHolding(*document).empty()) rehome(document);
  }
}

bool Workspace::fileChanged(const std::string& uri) {
  const fs::path path = utils::uriToPath(uri);
  // Only Kobu documents; an open one keeps its editor's buffer.
  if (path.extension() != ".kob") return false;
  IndexedDocument* document = getDocument(utils::pathKey(path));
  if (document != nullptr && document->open) return false;
  DocumentFile file(path);
  if (document == nullptr) {
    // A new file is taken only under a loaded root and outside hidden folders.
    if (!file.read() || rootKeyOf(path).empty()) return false;
    place(std::make_unique<IndexedDocument>(path, std::move(file.text), parser));
    return true;
  }
  if (!file.read()) {
    unload(document);
    return true;
  }
  // The result says whether anything changed: equal text reindexes nothing and reports false.
  if (file.text == document->document().source) return false;
  const std::vector<KobuProject*> holders = projectsHolding(*document);
  for (KobuProject* project : holders) project->index().erase(*document);
  document->update(file.text, parser);
  for (KobuProject* project : holders) project->index().insert(*document);
  keepSyntaxOf(*document);
  return true;
}

bool Workspace::fileDeleted(const std::string& uri) {
  IndexedDocument* document = getDocumentByUri(uri);
  // An open document stays until closeDocument finds its file gone.
  if (document == nullptr || document->open) return false;
  unload(document);
  return true;
}

bool Workspace::projectFileCreated(const std::string& uri) {
  const fs::path kobfile = utils::uriToPath(uri);
  const fs::path folder = kobfile.parent_path();
  const std::string rootKey = rootKeyOf(kobfile);
  // Only an existing Kobfile under a loaded root, outside hidden folders, makes a project.
  if (kobfile.filename() != "Kobfile" || rootKey.empty() || !fs::is_regular_file(kobfile)) return false;
  const bool known = std::any_of(projects.begin(), projects.end(),
                                 [&](const auto& project) { return project->folder() == folder; });
  if (known) return false;
  auto project = std::make_unique<KobuProject>(folder, dialectManager);
  KobuProject& created = *project;
  addProject(std::move(project), rootKey);
  // Folder projects that already held a covered document keep it: nested projects share documents.
  for (const auto& [key, document] : documents) {
    if (!created.covers(document->path())) continue;
    // A document under a project folder leaves the fall-back project.
    for (KobuProject* holder : projectsHolding(*document)) {
      if (!holder->folder()) holder->index().erase(*document);
    }
    created.index().insert(*document);
  }
  return true;
}

bool Workspace::projectFileDeleted(const std::string& uri) {
  const fs::path kobfile = utils::uriToPath(uri);
  if (kobfile.filename() != "Kobfile") return false;
  const fs::path folder = kobfile.parent_path();
  const auto found = std::find_if(projects.begin(), projects.end(),
                                  [&](const auto& project) { return project->folder() == folder; });
  if (found == projects.end()) return false;
  // Copied first, since the index that lists them goes with the project.
  std::vector<const IndexedDocument*> held((*found)->index().documents().begin(),
                                           (*found)->index().documents().end());
  // Each root's list drops the pointer too, so no later unload finds a freed project.
  for (auto& [rootKey, made] : projectsByRoot) std::erase(made, found->get());
  projects.erase(found);
  for (const IndexedDocument* document : held) {
    // Only documents that no other project, nested folder or fall-back, still holds move on.
    if (projectsHolding(*document).empty()) rehome(const_cast<IndexedDocument*>(document));
  }
  return true;
}

std::string Workspace::rootKeyOf(const fs::path& path) const {
  for (const fs::path& root : workspaceRoots) {
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") continue;
    // The walk enters no hidden folder: what lies there is none of the workspace's.
    const bool hidden = std::any_of(relative.begin(), std::prev(relative.end()),
                                    [](const fs::path& part) { return part.string().starts_with('.'); });
    if (!hidden) return utils::pathKey(root);
  }
  return "";
}

KobuProject* Workspace::fallBackFor(const fs::path& path) const {
  // The fall-back of the path's root if that root made one, else the first fall-back in projects,
  // which sort after every folder project.
  const auto made = projectsByRoot.find(rootKeyOf(path));
  if (made != projectsByRoot.end()) {
    for (const KobuProject* project : made->second) {
      if (!project->folder()) return const_cast<KobuProject*>(project);
    }
  }
  const auto first = std::find_if(projects.begin(), projects.end(), [](const auto& p) { return !p->folder(); });
  return first == projects.end() ? nullptr : first->get();
}

void Workspace::rehome(IndexedDocument* document) {
  KobuProject* fallBack = nullptr;
  // Only an open document or one under a loaded root is kept; any other is freed.
  if (document->open || !rootKeyOf(document->path()).empty()) fallBack = fallBackFor(document->path());
  if (fallBack == nullptr) {
    documents.erase(utils::pathKey(document->path()));
    return;
  }
  fallBack->index().insert(*document);
}

void Workspace::unload(IndexedDocument* document) {
  if (document == nullptr) return;
  // Indexes hold only pointers, so they must let it go before the map frees it.
  for (KobuProject* project : projectsHolding(*document)) project->index().erase(*document);
  documents.erase(utils::pathKey(document->path()));
}

std::vector<KobuProject*> Workspace::projectsHolding(const IndexedDocument& document) const {
  std::vector<KobuProject*> holders;
  for (const auto& project : projects) {
    if (project->index().contains(document)) holders.push_back(project.get());
  }
  return holders;
}

IndexedDocument* Workspace::getDocumentByUri(const std::string& uri) const {
  return getDocument(utils::uriToPathString(uri));
}

const KobuDocument* Workspace::parsedDocument(const std::string& uri) {
  IndexedDocument* document = getDocumentByUri(uri);
  if (document == nullptr) return nullptr;
  // A document whose syntax was dropped is parsed again; an open one keeps it, a closed one joins
  // the recently parsed.
  if (!document->document().hasSyntax()) {
    document->document().parse(parser);
    if (!document->open) keepSyntaxOf(*document);
  }
  return &document->document();
}

void Workspace::keepSyntaxOf(const IndexedDocument& document) {
  // Requests come in bursts on one document (diagnostics, tokens, folding),
  // so a few parses are kept; the rest of a closed document's syntax is
  // parsed again from its text when it is read.
  constexpr size_t kept = 4;
  const std::string key = utils::pathKey(document.path());
  // Erasing then pushing moves a repeated key to the newest place without duplicates. With a, b,
  // c, d kept and e added, a is oldest: its syntax goes unless it is open.
  std::erase(recentlyParsed, key);
  recentlyParsed.push_back(key);
  if (recentlyParsed.size() <= kept) return;
  IndexedDocument* oldest = getDocument(recentlyParsed.front());
  // A key whose document has been freed is only dropped from the list.
  if (oldest != nullptr && !oldest->open) oldest->document().dropSyntax();
  recentlyParsed.erase(recentlyParsed.begin());
}

IndexedDocument* Workspace::getDocument(const std::string& key) const {
  const auto found = documents.find(key);
  return found == documents.end() ? nullptr : found->second.get();
}

KobuProject* Workspace::getProjectByDocument(const IndexedDocument* document) const {
  if (document == nullptr) return nullptr;
  // The first holder in projects order, so the nearest folder project.
  for (const auto& project : projects) {
    if (project->index().contains(*document)) return project.get();
  }
  return nullptr;
}
