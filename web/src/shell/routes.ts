// The paths a <Routes> element mounts, read from its children, so that the rail links to exactly
// the pages this build has.
import { Children, isValidElement, type ReactElement } from 'react';

export function routePaths(routes: ReactElement<{ children?: unknown }>): ReadonlySet<string> {
  const paths = new Set<string>();
  Children.forEach(routes.props.children, (child) => {
    if (!isValidElement<{ path?: unknown }>(child)) return;
    const { path } = child.props;
    if (typeof path !== 'string' || path === '*') return;
    const page = path.replace(/\/\*$/, '');
    paths.add(page.startsWith('/') ? page : `/${page}`);
  });
  return paths;
}
