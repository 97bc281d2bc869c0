// The venue's customer groups as the settings tab edits them: every change gives the whole new
// list, which is written as one document.
export type CustomerGroup = { id: string; name: string };

export const GROUP_NAME_MAX = 60;

export type GroupProblem = 'blank' | 'too_long';

/** Why a typed name cannot name a group, or null. */
export function groupNameProblem(typed: string): GroupProblem | null {
  const name = typed.trim();
  if (name === '') return 'blank';
  return [...name].length > GROUP_NAME_MAX ? 'too_long' : null;
}

/** The list with a new group of the trimmed name and a new random id; the problem when the name cannot be used. */
export function addGroup(groups: readonly CustomerGroup[], typed: string, id: string = crypto.randomUUID()): CustomerGroup[] | GroupProblem {
  const problem = groupNameProblem(typed);
  if (problem) return problem;
  return [...groups, { id, name: typed.trim() }];
}

/** The list with the group renamed, or null when nothing changes (a blank name returns to the old one). */
export function renameGroup(groups: readonly CustomerGroup[], id: string, typed: string): CustomerGroup[] | null {
  const name = typed.trim();
  const current = groups.find((g) => g.id === id);
  if (!current || groupNameProblem(name) !== null || name === current.name) return null;
  return groups.map((g) => (g.id === id ? { ...g, name } : g));
}

export const removeGroup = (groups: readonly CustomerGroup[], id: string): CustomerGroup[] => groups.filter((g) => g.id !== id);
